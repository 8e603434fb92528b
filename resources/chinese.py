"""Chinese for English words: CC-CEDICT's entries (traditional forms) indexed by their English
senses, and matched to WordNet senses.

A CC-CEDICT sense such as "to buy; to purchase" gives the keys "buy" and "purchase" (verbs); "apple"
gives "apple". An English word's candidates are the entries with a key equal to the word; each
candidate goes to the WordNet sense of the word that its other senses share most words with (ties
go to the more frequent sense), so "to run; to operate; to manage" lands in the sense "operate"
rather than in the sense "move fast". Candidates are ordered by how central the matched sense is to
the entry, by marks such as "(literary)" or "(dialect)", and by how common the Chinese word is:
its frequency in a Traditional Chinese word-frequency list (rime-essay) when that is installed,
else how many other CC-CEDICT words are built on it.

Python 3 standard library only.
"""

import json
import math
import re

# Words that say nothing about a sense when two glosses are compared.
STOPWORDS = set('''a an the of to in on at by for with from as or and but not no is are be been being
was were it its this that these those one ones someone something sb sth etc esp e g i e used
especially who which what when where how very more most some any all other such than so into out
up off over about your his her their our my me you him them us we they he she have has had do does
did can could may might will would shall should must also usually often make made get got having
person thing things way kind state quality act process'''.split())

# Parenthesised marks of words a Taiwanese reader does not use: literary, dated and slang senses,
# dialects and other regions' words ("(Beijing dialect)", "(Wu dialect)", "(PRC)", "(neologism c.
# 2010)"). Such a sense is never offered.
_UNUSED_MARKS = {'literary', 'old', 'archaic', 'arch.', 'classical', 'obsolete', 'old-fashioned', 'in former times',
                 'slang', 'internet slang', 'vulgar', 'cantonese', 'shanghainese', 'hokkien', 'hk', 'hong kong',
                 'hong kong usage', 'prc', 'mainland china'}
# Parenthesised marks that make a sense a poor translation for a learner: offered only when nothing
# better is.
_POOR_MARKS = {'derog.', 'onom.', 'bird species of china', 'name', 'japanese surname', 'idiom', 'fig.', 'lit.',
               'buddhism', 'tcm', 'used in tcm', 'euphemism'}
# Marks of Taiwanese usage: the readers of Kivomar's Chinese are in Taiwan.
_TAIWAN_MARKS = {'tw'}


def unused_mark(mark):
    """Whether a sense's note (lower case) marks a word a Taiwanese reader does not use."""
    return mark in _UNUSED_MARKS or 'dialect' in mark or mark.startswith('neologism')


def poor_mark(mark):
    """Whether a sense's note (lower case) makes it a poor translation for a learner."""
    return mark in _POOR_MARKS or unused_mark(mark)


# Words of a mark that make the sense a grammatical function or a word part, never a translation:
# "(modal particle ...)", "(bound form) right", "(completed action marker)".
_FUNCTION_MARK_WORDS = ('particle', 'bound form', 'marker', 'used after', 'used before', 'used at the end',
                        'used in', 'used with', 'adverb for', 'verb complement', 'before a verb',
                        'before an adjective', 'after a personal pronoun', 'prefix', 'suffix')
# The most frequent grammatical characters of Chinese. As the translation of an English content word
# they are a particle sense or a fragment of a longer word ("right?" -> 吧, "taxi" -> 的 of 的士);
# they are never offered.
FUNCTION_CHARACTERS = set('吧的中了然是之也乎矣焉哉呢嗎啊呀哦喔嘛啦著過地得所其而與及以於則乃即便且')

_DROP = re.compile(r'^(cl:|abbr\. |abbr\. for|(old |archaic |erhua |japanese |ancient |same as )?'
                   r'variant of|see |see also |surname |used in |also written|also pr\.|pr\. |'
                   r'\(?bound form\)? used in|classifier for|radical|kangxi radical|unit of|'
                   r'particle|interjection|prefix|suffix|numeral|measure word|'
                   r'\(?old\)? name for)')
# A single character seen fewer times than this in the frequency list is rare.
RARE_CHARACTER = 1000
# A single character seen fewer times than this on its own in the frequency list is never offered
# as a word: below it are archaic characters (沱, 奭, 湩, 齉) and forms bound in longer words.
LONE_CHARACTER_FLOOR = 1000
_CJK = re.compile(r'[\u3400-\u9fff\uf900-\ufaff]')
_OPENING_MARKS = re.compile(r'^\s*(?:\([^()]*\)\s*)*')
_PAREN = re.compile(r'\([^()]*\)')
_WORD = re.compile(r"[a-z]+(?:['-][a-z]+)*")


class Entry:
    __slots__ = ('trad', 'original', 'forms', 'proper', 'senses', 'keys', 'words', 'sense_keys', 'sense_words',
                 'common', 'poor', 'taiwan', 'homographs')

    def __init__(self, trad, proper, senses):
        self.trad = trad          # the word in Taiwanese usage, in the replacements of every sense
                                  # ('' for a word Taiwan does not use)
        self.original = trad      # the form CC-CEDICT writes, before any conversion
        self.forms = {}           # (sense index, English key) -> the word as meant in that sense, for
                                  # words whose Taiwanese form depends on the sense (程序: 程式 for a
                                  # computer program); empty for the others
        self.proper = proper
        self.senses = senses      # list of sense strings, as in the file
        self.keys = set()         # English keys of all senses
        self.words = set()        # content words of all senses and their notes
        self.sense_keys = []      # per sense: its keys
        self.sense_words = []     # per sense: its content words, notes included
        self.common = 0.0         # commonness estimate
        self.poor = 0             # senses marked as poor translations
        self.taiwan = False       # some sense is marked as Taiwanese usage "(Tw)"
        self.homographs = False   # a single character that other common entries write the same way

    def form(self, sense_index, key):
        """The word in Taiwanese usage as meant in its sense that holds this English key."""
        return self.forms.get((sense_index, key), self.trad)

    def form_for_keys(self, keys):
        """The word in Taiwanese usage as meant in its first sense holding one of these English keys
        (對象 for "partner", not the 物件 of a program's object); the general form when none does."""
        found = [si for si, key in self.forms if key in keys]
        if not found:
            return self.trad
        first = min(found)
        return next(form for (si, key), form in self.forms.items() if si == first and key in keys)


def parse_cedict_json(text):
    """The entries of the cc-cedict package's data file ('export default {"all": [[traditional,
    simplified, pinyin, english or [english...], ...], ...]}'). Malformed rows are skipped; a file
    that is not of that shape gives an empty list."""
    start = text.find('{')
    if start < 0:
        return []
    body = text[start:].rstrip().rstrip(';')
    try:
        rows = json.loads(body).get('all', [])
    except (ValueError, AttributeError):
        return []
    entries = []
    if not isinstance(rows, list):
        return []
    for row in rows:
        if not isinstance(row, list) or len(row) < 4:
            continue
        trad, pinyin, english = row[0], row[2], row[3]
        if isinstance(english, str):
            english = [english]
        if not isinstance(trad, str) or not isinstance(pinyin, str) or not isinstance(english, list):
            continue
        senses = [s for s in english if isinstance(s, str) and s]
        if not trad or not senses or not _CJK.search(trad):
            continue
        entries.append(Entry(trad, pinyin[:1].isupper(), senses))
    return entries


def sense_keys(sense):
    """The English keys of one CC-CEDICT sense: [(key, verb, marks)], where key is lower case
    without parenthesised notes, 'to ' or an article, verb tells whether the key came as 'to X',
    and marks are the sense's parenthesised notes (lower case)."""
    out = []
    for sub in sense.split(';'):
        sub = sub.strip()
        if not sub:
            continue
        low = sub.lower()
        if _DROP.match(low):
            continue
        text, marks = split_marks(low)
        # "the cat (as in "let the cat out of the bag")" is a usage, not a sense of its own.
        if any(m.startswith(('as in', 'in "', 'e.g.')) for m in marks):
            continue
        text = re.sub(r'\[[^\]]*\]', ' ', text)
        if _CJK.search(text) or '|' in text:
            continue
        text = ' '.join(text.replace('"', ' ').split()).strip(' .,!?:')
        verb = False
        if text.startswith('to '):
            verb = True
            text = text[3:]
        elif text.startswith(('a ', 'an ', 'the ')):
            text = text.split(' ', 1)[1]
        text = text.strip(' .,!?:')
        if not text or len(text) > 40 or not re.search('[a-z]', text):
            continue
        out.append((text, verb, marks))
    return out


# How far behind a sense's own keys its notes' examples come (as if they were its fourth key).
EXAMPLE_KEY = 3
_EXAMPLES = re.compile(r'^(?:e\.g\. |such as )?([a-z][a-z -]*(?:, [a-z][a-z -]*)+)$')
_ETC = re.compile(r',? etc\.?$')


# Words naming a kind of thing, whose notes list its members: "writing implement (pen, pencil etc)";
# "text-only (webpage, slide etc)" lists what the word is said of instead.
_KINDS = {'implement', 'implements', 'tool', 'tools', 'instrument', 'instruments', 'device', 'devices',
          'vehicle', 'vehicles', 'animal', 'animals', 'plant', 'plants', 'fruit', 'fruits', 'vegetable',
          'vegetables', 'food', 'foods', 'drink', 'drinks', 'container', 'vessel', 'garment', 'garments',
          'clothing', 'furniture', 'utensil', 'utensils', 'game', 'games', 'sport', 'sports', 'bird', 'birds',
          'fish', 'insect', 'insects', 'tree', 'trees', 'flower', 'flowers', 'weapon', 'weapons', 'dish',
          'dishes', 'machine', 'machines', 'boat', 'ship', 'building', 'room', 'shop', 'store'}


def _trailing_notes(sense):
    """The notes that follow a sense's words ("writing implement (pen, pencil etc)"), not those
    that open it ("(bank, computer etc) account", which name what the word is said of)."""
    return {note.strip().lower() for head, note in re.findall(r'([A-Za-z][A-Za-z -]*)\s\(([^()]*)\)', sense)
            if head.split()[-1].lower() in _KINDS}


def note_examples(marks):
    """The examples a sense's notes list: "pen, pencil etc" of "writing implement (pen, pencil
    etc)" gives pen and pencil."""
    out = []
    for m in marks:
        m = m.strip()
        listed = _ETC.sub('', m)
        found = _EXAMPLES.match(listed)
        if found and not listed.startswith(('of ', 'for ', 'in ', 'on ', 'by ', 'to ')) and \
                (listed != m or m.startswith(('e.g.', 'such as'))):
            out.extend(x.strip() for x in found.group(1).split(',') if x.strip())
    return out


# The particles of phrasal verbs whose verb means much the same alone (look at, lie down).
_PARTICLES = {'at', 'down'}
_OBJECTS = {'sth', 'sb', 'something', 'someone', 'oneself', "one's", 'it'}


def phrasal_base(key):
    """The verb of a phrasal verb key: "look at sth" and "lie down" give look and lie; None for
    any other key."""
    words = key.split()
    while len(words) > 1 and words[-1] in _OBJECTS:
        words.pop()
    if len(words) == 2 and words[1] in _PARTICLES and words[0].isalpha():
        return words[0]
    return None


def _article_and_name_keys(sense, proper):
    """Keys that sense_keys leaves out: a phrase with its article (a few, a little: English
    headwords of their own) and a name before its description ("Chicago, USA")."""
    out = []
    for sub in sense.split(';'):
        text, marks = split_marks(sub.strip().lower())
        text = ' '.join(text.split()).strip(' .,!?:')
        if re.match(r'^(a|an) [a-z][a-z -]*$', text) and len(text) <= 30:
            out.append((text, False, marks))
        elif proper and ',' in text and re.match(r'^[a-z][a-z .\'-]*$', text.split(',')[0].strip()):
            out.append((text.split(',')[0].strip(), False, marks))
    return out


def _function_marks(marks):
    return any(w in m for m in marks for w in _FUNCTION_MARK_WORDS)


def is_function_sense(sense):
    """Whether a CC-CEDICT sense is only a grammatical note: "(completed action marker)"."""
    text = sense.strip().lower()
    if not text.startswith('('):
        return False
    text, marks = split_marks(text)
    return not text.strip(' .,;') and _function_marks(marks)


def split_marks(text):
    """A sense without its parenthesised notes, and the notes (nested ones too): "hot (spicy)" ->
    ("hot  ", {"spicy"})."""
    marks = set()
    while True:
        found = _PAREN.findall(text)
        if not found:
            return text, marks
        marks.update(m[1:-1].strip() for m in found)
        text = _PAREN.sub(' ', text)


def content_words(text):
    return {w for w in _WORD.findall(text.lower()) if w not in STOPWORDS and len(w) > 1}


class Cedict:
    """CC-CEDICT indexed by English key.

    keys: key -> [(entry index, sense index, sub-sense index, verb, poor, taiwan, qualifier)] in
    file order; the qualifier holds the words of the key's own notes ("spicy" of "hot (spicy)").
    frequencies: optional {traditional word: count} from a word-frequency list."""

    def __init__(self, entries, frequencies=None):
        self.entries = entries
        self.keys = {}
        self.poor_senses = set()   # (entry index, sense index) of senses marked as poor translations
        self.unused_senses = set()  # (entry index, sense index) of senses a Taiwanese reader does not use
        self._commonness = None
        for i, e in enumerate(entries):
            # A word whose first sense is a grammatical note ("(modal particle ...)") is a function
            # word throughout, and so is one of the most frequent grammatical characters.
            entry_poor = e.trad in FUNCTION_CHARACTERS or (bool(e.senses) and is_function_sense(e.senses[0]))
            entry_unused = False
            for si, sense in enumerate(e.senses):
                keys = sense_keys(sense) + _article_and_name_keys(sense, e.proper)
                own_keys, own_words = set(), set()
                # "...right?" continues a particle's example: no sense of its own.
                tail = sense.lstrip().startswith('...')
                # A note opening the sense holds for all of it: "(literary) majestic; magnificent".
                opening = split_marks(_OPENING_MARKS.match(sense).group(0).lower())[1]
                for ki, (key, verb, marks) in enumerate(keys):
                    # An entry that opens with "(archaic) ..." is an archaic reading throughout.
                    unused = any(unused_mark(m) for m in marks | opening) or entry_unused
                    poor = unused or any(poor_mark(m) for m in marks | opening) or entry_poor or tail or \
                        _function_marks(marks | opening)
                    if si == 0 and ki == 0:
                        entry_poor, entry_unused = entry_poor or poor, unused
                    if poor:
                        self.poor_senses.add((i, si))
                    if unused:
                        self.unused_senses.add((i, si))
                    taiwan = bool(marks & _TAIWAN_MARKS)
                    e.taiwan = e.taiwan or taiwan
                    e.poor += poor
                    qualifier = set()
                    for m in marks:
                        qualifier.update(content_words(m))
                    self.keys.setdefault(key, []).append((i, si, ki, verb, poor, taiwan, frozenset(qualifier)))
                    # "writing implement (pen, pencil etc)": the examples of a note are keys too,
                    # after the sense's own; so is the verb of "to look at", "to lie down".
                    extra = [(example, False) for example in note_examples(_trailing_notes(sense))] if ki == 0 else []
                    base = phrasal_base(key) if verb else None
                    if base:
                        extra.append((base, True))
                    for other, other_verb in extra:
                        self.keys.setdefault(other, []).append((i, si, ki + EXAMPLE_KEY, other_verb, poor, taiwan,
                                                                frozenset()))
                    own_keys.add(key)
                    own_words.update(content_words(key))
                    for m in marks:
                        own_words.update(content_words(m))
                e.sense_keys.append(own_keys)
                e.sense_words.append(own_words)
                e.keys |= own_keys
                e.words |= own_words
        # Content word of the senses -> the entries whose senses use it, for compound_evidence.
        self._by_word = None
        written = {}
        for e in entries:
            if len(e.trad) == 1 and not e.proper and not _VARIANT.match(e.senses[0]) and e.keys:
                written[e.trad] = written.get(e.trad, 0) + 1
        for e in entries:
            e.homographs = written.get(e.trad, 0) > 1
        # A word of one sense written like a common word of several (便宜 biànyí "convenient", and
        # piányi "cheap; a petty advantage; to let sb off lightly") is read as that word. Written
        # alike in CC-CEDICT: a word that only Taiwanese usage writes like another (網絡 "network"
        # as 網路, which CC-CEDICT also has with three senses) is that word, in its meaning.
        senses = {}
        for e in entries:
            if len(e.original) > 1 and not e.proper:
                senses[e.original] = max(senses.get(e.original, 0), len(e.senses))
        for i, e in enumerate(entries):
            if len(e.original) > 1 and not e.proper and len(e.senses) == 1 and senses[e.original] >= 3:
                self.unused_senses.add((i, 0))
        self.counts = None   # {word: its count in the frequency list}, None without a list
        # The chemical elements: single characters of their own, however rarely a text names them.
        self._elements = {e.trad for e in entries if len(e.trad) == 1 and e.senses[0].endswith('(chemistry)')}
        if frequencies:
            frequencies = _with_variants(entries, frequencies)
            self.counts = {}
            for e in self.entries:
                # The list counts the form CC-CEDICT writes (喫) or the converted one (吃).
                f = max(frequencies.get(e.trad, 0), frequencies.get(e.original, 0))
                self.counts[e.trad] = max(self.counts.get(e.trad, 0), f)
                e.common = math.log2(1 + f)
                if len(e.trad) == 1 and f < RARE_CHARACTER:
                    e.common -= 6.0  # a character the list hardly knows is a rare one
        else:
            self._estimate_commonness()

    def _estimate_commonness(self):
        """Without a frequency list: how many other headwords are built on a word. Common words
        (老師, 蘋果) appear inside many compounds, rare synonyms inside few; log-scaled and, since
        single characters are in many compounds whatever their own use, discounted for them."""
        heads = {e.trad for e in self.entries}
        built = {}
        for h in heads:
            n = len(h)
            seen = set()
            for a in range(n):
                for b in range(a + 1, min(n, a + 4) + 1):
                    if b - a == n:
                        continue
                    sub = h[a:b]
                    if sub not in seen:
                        seen.add(sub)
                        built[sub] = built.get(sub, 0) + 1
        for e in self.entries:
            e.common = math.log2(1 + built.get(e.trad, 0)) * (0.6 if len(e.trad) == 1 else 1.6)

    def is_element(self, word):
        """Whether a word is the one character naming a chemical element (鈉, 釤)."""
        return word in self._elements

    def rare_character(self, word):
        """Whether a word is a single character that the frequency list hardly sees used on its own
        (沱, 奭, 湩: archaic or bound forms); False without a list."""
        return self.counts is not None and len(word) == 1 and self.counts.get(word, 0) < LONE_CHARACTER_FLOOR and \
            word not in self._elements


    def commonness(self, trad):
        """How common a Chinese word is (the largest estimate of its entries, else that of the
        entry it is a sense's form of; 0 when unknown)."""
        if self._commonness is None:
            self._commonness = {}
            for e in self.entries:
                self._commonness[e.trad] = max(self._commonness.get(e.trad, e.common), e.common)
            for e in self.entries:
                for form in e.forms.values():
                    self._commonness.setdefault(form, e.common)
        return self._commonness.get(trad, 0.0)

    def compound_evidence(self, lemma, forms):
        """How strongly Chinese word-building says each of the forms means the lemma: {form: the
        number of longer CC-CEDICT words that contain it, and none of the other forms, and whose
        senses use the lemma}. 門 for door is in 門口 "doorway", 門鈴 "doorbell", 後門 "back door";
        門戶 and 大門 are in few such words."""
        if self._by_word is None:
            self._by_word = {}
            for i, e in enumerate(self.entries):
                if e.proper:
                    continue
                for w in _WORD.findall(' '.join(e.senses).lower()):
                    bucket = self._by_word.setdefault(w, [])
                    if not bucket or bucket[-1] != i:
                        bucket.append(i)
        words = _WORD.findall(lemma.lower())
        if not words:
            return {f: 0 for f in forms}
        phrase = ' '.join(words)
        found = {f: 0 for f in forms}
        for i in self._by_word.get(words[-1], ()):
            e = self.entries[i]
            if len(words) > 1 and phrase not in ' '.join(_WORD.findall(' '.join(e.senses).lower())):
                continue
            inside = [f for f in forms if f in e.trad and len(e.trad) > len(f)]
            if len(inside) == 1 or (inside and all(g in inside[0] or inside[0] in g for g in inside)):
                # The longest form that the word holds is the one it is built on.
                found[max(inside, key=len)] += 1
        return found

    def candidates(self, key, verb):
        """Entries with this key as a sense, best first: [(cost, entry index, sense index,
        qualifier)]. verb None takes both kinds; True only 'to X' senses; False only the others."""
        best = {}
        for i, si, ki, v, poor, taiwan, qualifier in self.keys.get(key, ()):
            if verb is not None and v != verb:
                continue
            e = self.entries[i]
            cost = cost_of(e, si, ki, poor, taiwan)
            if i not in best or cost < best[i][0]:
                best[i] = (cost, si, qualifier)
        return sorted(((c, i, si, q) for i, (c, si, q) in best.items()),
                      key=lambda t: (t[0], self.entries[t[1]].trad))


def to_taiwan(entries, taiwan):
    """Puts every entry's word in Taiwanese usage with taiwan (an opencc.Taiwan): the form that
    holds in every sense as its trad, and, where the form depends on the sense (保存: 儲存 only for
    saving a file), the form of each sense and English key as its forms."""
    for e in entries:
        e.trad = taiwan.convert(e.original)
        e.forms = {}
        if not taiwan.depends_on_sense(e.original):
            continue
        for si, sense in enumerate(e.senses):
            for sub in sense.split(';'):
                form = taiwan.convert(e.original, sub)
                for key, _, _ in sense_keys(sub) + _article_and_name_keys(sub, e.proper):
                    e.forms.setdefault((si, key), form)
    return entries


_VARIANT = re.compile(r'^(?:old |archaic |same as )?variant of ([^\[|\]]+)')


def _with_variants(entries, frequencies):
    """The frequency list with each variant form's count added to the form it is a variant of:
    the list writes some words in forms Taiwan does not use (喫 for 吃)."""
    table = dict(frequencies)
    for e in entries:
        f = frequencies.get(e.original, 0)
        if not f:
            continue
        for sense in e.senses:
            m = _VARIANT.match(sense)
            if m:
                target = m.group(1).strip()
                if target != e.original:
                    table[target] = table.get(target, 0) + f
                break
    return table


def read_frequencies(path, variants=None):
    """A word-frequency list of lines 'word<TAB>count' ({} when the file is missing). variants
    ({character: character}, OpenCC's Taiwanese variants) writes each word with the characters
    Taiwan uses, adding the counts of the forms that meet: the list writes 爲, 喫 and 僞 where Taiwan
    writes 為, 吃 and 偽."""
    table = {}
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            for line in f:
                word, _, count = line.rstrip('\n').partition('\t')
                if word and count.isdigit():
                    if variants:
                        word = ''.join(variants.get(c, c) for c in word)
                    table[word] = table.get(word, 0) + int(count)
    except OSError:
        return {}
    return table


# What a proper name (CC-CEDICT's capitalised pinyin: places, people, months) costs as the
# translation of a common word.
PROPER_COST = 5.0


def written_capitalised(sense, key):
    """Whether a CC-CEDICT sense writes an English key with a capital first letter ("March",
    "Turkey": a name) or not ("march", "turkey"); None when it does not write the key itself (a key
    found through a plural or a particle)."""
    found = re.search(r'(?<![A-Za-z])' + re.escape(key) + r'(?![A-Za-z])', sense, re.IGNORECASE)
    return None if found is None else found.group(0)[0].isupper()


def cost_of(entry, sense_index, key_index, poor, taiwan):
    """Lower is a better translation: the matched sense early in the entry, no poor-usage mark, a
    common Chinese word that is not a proper name or a long phrase."""
    cost = min(sense_index, 4) * 0.8 + min(key_index, 3) * 0.3
    if poor:
        cost += 4.0
    if taiwan:
        cost -= 0.5
    elif entry.taiwan:
        # The entry says what the word means in Taiwan ("土豆: potato; (Tw) peanut"): its other
        # senses are mainland usage, kept only when nothing else translates the sense.
        cost += 5.0
    if entry.homographs:
        # One character written for several words (稱 chēng "to call", chèn "to match"): its count
        # in the frequency list is theirs together, so it says less about this one.
        cost += 1.0
    if entry.proper:
        cost += PROPER_COST
    n = len(entry.trad)
    if n >= 5:
        cost += 3.0
    elif n == 4:
        cost += 1.0
    cost -= min(entry.common, 18.0) * 0.45
    return cost
