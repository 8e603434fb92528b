"""The word-relation graph idea.db: common Japanese words of EDICT and common English words, linked
through the senses of WordNet.

A Japanese word becomes a concept when one of the English glosses of its first sense is a WordNet
word: the gloss picks the WordNet sense that the other glosses and notes of that EDICT sense agree
with best (暑い "hot; warm; sultry; heated" → hot, "used of physical heat"). Words that land on the
same sense are synonyms (速い and 早い: fast); antonyms of WordNet are lifted to the words on the two
senses (暑い–寒い, 買う–売る); similar-to, derivation, attribute, part and hypernym links, and close
relatives under one hypernym (猫 and 犬 are both carnivores), are related. English words are linked
the same way among themselves (en_words, en_relations), so the English map works too; an English
word's map opens on its main sense as en-dict.db gives it first (EnglishSenses, english_joins).
Nodes without any relation are left out.

Python 3 standard library only.
"""

import math
import os
import re
import sqlite3

import chinese
import datafile
import japanese_meta
import jlpt
import translate
import wordnet

SCHEMA = """
CREATE TABLE concepts (
  id TEXT PRIMARY KEY,
  ja TEXT NOT NULL,
  reading TEXT NOT NULL,
  zh TEXT NOT NULL,
  en TEXT NOT NULL,
  pos TEXT NOT NULL,
  jlpt TEXT,
  cefr TEXT,
  category TEXT
);
CREATE TABLE relations (
  a TEXT NOT NULL,
  type TEXT NOT NULL,
  b TEXT NOT NULL
);
CREATE TABLE en_words (
  word TEXT PRIMARY KEY,
  zh TEXT NOT NULL,
  pos TEXT NOT NULL,
  cefr TEXT
);
CREATE TABLE en_relations (
  a TEXT NOT NULL,
  type TEXT NOT NULL,
  b TEXT NOT NULL,
  apos TEXT NOT NULL,
  bpos TEXT NOT NULL
);
CREATE TABLE meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE kanji_relations (
  a TEXT NOT NULL,
  b TEXT NOT NULL
);
"""

# EDICT part-of-speech markers to the graph's part of speech, strongest first.
_VERB_TAGS = ('v1', 'v1-s', 'vk', 'vs-i', 'vs-s', 'vz', 'v5')
_ADJ_TAGS = ('adj-i', 'adj-ix', 'adj-na', 'adj-no', 'adj-pn', 'adj-t', 'adj-f')
_NOUN_TAGS = ('n', 'n-adv', 'n-t', 'n-suf', 'n-pref', 'pn', 'num', 'ctr')
_ADV_TAGS = ('adv', 'adv-to')
# The WordNet parts of speech a gloss of each kind of word may name.
WORDNET_POS = {'verb': ['verb'], 'adj': ['adj', 'noun'], 'noun': ['noun', 'adj'],
               'adv': ['adv', 'adj'], 'phrase': ['verb', 'noun', 'adj', 'adv']}

GLOSSES_MATCHED = 3          # glosses of the first sense that may each add a sense
SYNONYM_GROUP_LIMIT = 16     # a sense shared by more words than this is too vague for synonyms
SIDE_GROUP_LIMIT = 6         # words on a sense that another word's side gloss may join
FAMILY_DEPTH = 3             # hypernym levels searched for relatives
FAMILY_LIMIT = 30            # a hypernym with more words under it than this is too broad
RELATIVES = 6                # relatives linked to each word
NARROWER = 10                # narrower words (hyponyms) linked to each word
RELATED_LIMIT = 20           # related words of a word at most
ANCESTOR_DEPTH = 8           # hypernym levels searched for a broader word (猫 → 動物)
BROADER_LIMIT = 15           # words a broader word may be the broader word of
TOP_DEPTH = 4                # hypernyms closer than this to the top are too abstract
EN_WORDS = 30000
EN_SENSES = 3                # senses per part of speech of an English word that give links
EN_LIMITS = {'synonym': 8, 'antonym': 4, 'related': 12}
ZH_WORDS = 1                 # Chinese words an English-only node shows: its main sense's first
ANTONYMS = 3                 # antonyms a word links to itself, one per English antonym
KANJI_SHARED_LIMIT = 200     # a kanji of more concepts than this joins none in the map (as the engine has it)
GENERIC_STEMS = 0.004        # a word in the senses of more than this share of the concepts tells no topic
GENERIC_LEAST = 3            # ... nor in more than this many

HERE = os.path.dirname(os.path.abspath(__file__))
# The reviewed antonym pairs of common words: WordNet's antonym pointers miss pairs whose English
# glosses are not WordNet antonyms (易しい "easy" and 難しい "difficult" are, 好き "liked" and 嫌い
# "disliked" are not; 覚える "to memorize" and 忘れる "to forget" neither).
ANTONYM_LIST = os.path.join(HERE, 'data', 'antonyms', 'antonyms.tsv')
# Antonyms WordNet gives between the main senses of two words that a learner would not call
# opposites (無難 "safe" is inoffensive), judged one by one: left out.
NOT_ANTONYM_LIST = os.path.join(HERE, 'data', 'antonyms', 'not_antonyms.tsv')

# The WordNet sense of frequent words whose first gloss has several senses and whose EDICT sense says
# nothing more, where the most used sense is not theirs (勉強 "study" is learning, not a critical
# inspection), reviewed.
SENSE_LIST = os.path.join(HERE, 'data', 'word_map', 'senses.tsv')

# Pointer symbols whose targets are related words.
_RELATED_POINTERS = ('&', '+', '=', '^', '%p', '#p', '%m', '#m', '*', '>', '$', '\\')


def graph_pos(tags):
    """The graph's part of speech ("verb", "adj", "noun", "adv", "phrase") of an EDICT sense's
    markers, or None when none says."""
    if any(t.startswith('v5') or t in _VERB_TAGS for t in tags):
        return 'verb'
    if any(t in _ADJ_TAGS for t in tags):
        return 'adj'
    if any(t in _NOUN_TAGS or t == 'vs' for t in tags):
        return 'noun'
    if any(t in _ADV_TAGS for t in tags):
        return 'adv'
    if 'exp' in tags:
        return 'phrase'
    return None


def fits_transitivity(tags, synset):
    """Whether a WordNet verb sense can be the sense of an EDICT verb of these markers: an
    intransitive verb (vi) has no sense WordNet uses only with an object, a transitive one (vt) none
    it never uses with one."""
    if synset.key[0] != 'verb' or not synset.frames or ('vi' in tags) == ('vt' in tags):
        return True
    if 'vi' in tags:
        return bool(synset.frames - wordnet.OBJECT_FRAMES)
    return bool(synset.frames & wordnet.OBJECT_FRAMES)


def stems(words):
    """Rough stems of English words, so that a gloss and a definition meet on one word in
    another form ("victory", "victorious" -> "victor")."""
    found = set()
    for w in words:
        for suffix in ('iously', 'ious', 'ous', 'ies', 'ied', 'ing', 'ed', 'es', 'ly', 's', 'y'):
            if w.endswith(suffix) and len(w) - len(suffix) >= 4:
                w = w[:-len(suffix)]
                break
        found.add(w[:6])
    return found


def gloss_key(gloss):
    """An EDICT gloss as a WordNet lemma and its notes: 'to buy' -> ('buy', set()), 'cold (e.g.
    weather)' -> ('cold', {'weather'})."""
    notes = set()
    text = gloss
    while True:
        found = re.findall(r'\([^()]*\)', text)
        if not found:
            break
        for f in found:
            notes.update(chinese.content_words(f))
        text = re.sub(r'\([^()]*\)', ' ', text)
    text = ' '.join(text.lower().split()).strip(' .,!?')
    for prefix in ('to ', 'a ', 'an ', 'the '):
        if text.startswith(prefix):
            text = text[len(prefix):]
            break
    return text, notes


class ListError(Exception):
    pass


def read_antonyms(path=ANTONYM_LIST):
    """The pairs of an antonym list (the reviewed pairs, or the lifted pairs that are no opposites,
    whose fifth column says why): [((expression, reading), (expression, reading))]."""
    pairs = []
    for number, fields in datafile.tsv_lines(path, ListError, 'antonym list'):
        if len(fields) not in (4, 5) or not all(fields):
            raise ListError('%s:%d: expected two words, each an expression and a reading, separated by tabs'
                            % (path, number))
        pairs.append(((fields[0], fields[1]), (fields[2], fields[3])))
    return pairs


def read_senses(path=SENSE_LIST):
    """The reviewed senses: {(expression, reading, gloss word): the start of the WordNet definition of
    the sense meant, or None where no WordNet sense of the gloss is the word's, so that the gloss
    gives none (a word whose glosses all give none is no node)}; the gloss tells apart two words
    written and read alike (コート coat and court). Lines are expression, reading, gloss word, the
    definition's start or -, and why, tab-separated."""
    table = {}
    for number, fields in datafile.tsv_lines(path, ListError, 'reviewed senses'):
        if len(fields) != 5 or not all(fields):
            raise ListError('%s:%d: expected expression, reading, gloss word, a definition\'s start or - and why '
                            'separated by tabs' % (path, number))
        key = (fields[0], fields[1], fields[2])
        if key in table:
            raise ListError('%s:%d: %s %s %s is listed twice' % (path, number, *key))
        table[key] = None if fields[3] == '-' else fields[3]
    return table


class Concept:
    __slots__ = ('id', 'ja', 'reading', 'pos', 'en', 'zh', 'primary', 'synsets', 'category', 'keys',
                 'own', 'level', 'glosses', 'register', 'frequency', 'guessed')

    def __init__(self, cid, ja, reading, pos):
        self.id = cid
        self.ja = ja
        self.reading = reading
        self.pos = pos
        self.en = ''
        self.zh = ''
        self.primary = None
        self.synsets = []
        self.category = None
        self.keys = set()       # the glosses of the word's first sense, as keys
        self.own = None         # the main gloss's main sense when it is surely the word's own
        self.level = None       # JLPT level, when the lists give one
        self.frequency = None   # rank of the written form in the frequency list, when it has one
        self.glosses = []       # the English glosses of the word's first sense, as EDICT writes them
        self.register = None    # the first sense's register in English (colloquial, honorific ...)
        self.guessed = False    # the main sense chosen by use alone among several of its gloss


class GraphBuilder:
    """meanings: {(expression, reading): Chinese meaning}, the Chinese meanings of the Japanese words
    (japanese_chinese.chinese_meanings) that the dictionary shows too; a concept's Chinese is its
    own meaning or nothing, never a word reached through an English gloss of another sense."""

    def __init__(self, wn, translator, meanings=None, senses=None):
        self.wn = wn
        self.tr = translator
        self.meanings = meanings or {}
        self.senses = senses or {}   # the reviewed senses (read_senses)
        self._near = {}

    def near_lemmas(self, synset):
        found = self._near.get(synset.key)
        if found is None:
            found = set()
            for symbol, target, _, _ in synset.pointers:
                # Similar senses, see-also, hypernyms, derivations, attributes and antonyms: a gloss
                # that names one ("light (i.e. not heavy)") tells which sense is meant.
                if symbol in ('&', '^', '@', '+', '=', '!') and target in self.wn.synsets:
                    found.update(l.lower() for l in self.wn.synsets[target].lemmas)
            self._near[synset.key] = found
        return found

    def opposite_names(self, synset):
        """The words of the senses WordNet names as the opposites of a sense."""
        return {l.lower() for symbol, target, _, _ in synset.pointers
                if symbol == '!' and target in self.wn.synsets for l in self.wn.synsets[target].lemmas}

    def ranked_senses(self, key, allowed_pos, context_keys, context_words, notes=frozenset(), common=False,
                      people=True):
        """[(score, support, sense)] of key, best first: how well the rest of an EDICT sense agrees
        with each WordNet sense, with the more used senses slightly ahead. support is the part of the
        score that the rest of the EDICT sense gives (shared synonyms, near words, definition words),
        without the sense's rank and use. notes are the words of the gloss's own notes, which say
        most about which sense it is. common: the gloss writes the word in lower case, so it is no
        name: a sense that is one (name_sense: Cam the river, March the month, He for helium) is
        left out where the word has another (カム "cam" is the machine part, 行進 "march" marching).
        Without people, neither is a person WordNet names (点字 "Braille", a word written in kanji, is
        the writing, not Louis Braille; バッハ is Bach)."""
        scored = []
        names = {s.key for pos in allowed_pos for s in self.wn.senses(key, pos)[:12]
                 if common and name_sense(self.wn, s, key) or not people and s.lexname == 'noun.person' and
                 any(symbol == '@i' for symbol, _, _, _ in s.pointers)}
        if names and all(s.key in names for pos in allowed_pos for s in self.wn.senses(key, pos)[:12]):
            names = set()
        for pos in allowed_pos:
            for rank, s in enumerate(self.wn.senses(key, pos)[:12]):
                if s.key in names:
                    continue
                lemmas = {l.lower() for l in s.lemmas}
                near = self.near_lemmas(s)
                defwords = stems(chinese.content_words(s.definition()))
                # A word of another gloss that names the sense counts like a whole gloss (預ける "to
                # leave (in someone's keeping); to entrust (someone) with": entrust, leave), and
                # definition words count in any form, the gloss's own notes most (滲む "to run (of
                # liquid)": "move along, of liquids").
                support = 3.0 * len(context_keys & lemmas) + 3.0 * len((context_words - context_keys - notes) & lemmas) + \
                    1.5 * len((context_keys | context_words) & near) + 1.0 * len(stems(context_words) & defwords) + \
                    2.0 * len(stems(notes) & defwords)
                score = support - 0.1 * rank + 0.4 * self._log_count(key, pos, s) - \
                    (0.5 if pos != allowed_pos[0] else 0.0)
                scored.append((score, len(scored), support, s))
        scored.sort(key=lambda t: (-t[0], t[1]))
        return [(score, support, s) for score, _, support, s in scored]

    def agreeing(self, ranked, key, zh):
        """The ranked senses of a gloss as the word may have them. Where the best is only likely by use
        and the word's Chinese meaning does not name it (the word has none, or it shares no character
        with the sense's Chinese words, where the translator has some), a sense the rest of the EDICT
        sense agrees with (support) comes first: 減収 "fall; decrease (in income)" is a fall as a sharp decrease, which "decrease"
        supports, not autumn, the most used fall; 湧水 "spring; welling of water" a spring of water,
        not the season. A best sense the Chinese names stays (経済 經濟 is the economy), unless it
        may as well name a sense the rest agrees with (湧水 湧泉；泉水 is the season only through 泉,
        which the translator gives the season too, and "welling of water" supports the spring of
        water); 春先 早春 stays the season, which its Chinese names and the water's words deny."""
        if not ranked or ranked[0][1] > 0:
            return ranked
        if zh and not self.contradicts(zh, key, ranked[0][2]) and \
                not any(support > 0 and not self.contradicts(zh, key, t) for _, support, t in ranked[1:]):
            return ranked
        return sorted(ranked, key=lambda r: r[1] <= 0)

    def contradicts(self, zh, key, synset):
        """Whether a word's Chinese meaning says it is not its gloss in a sense: the translator gives the
        sense Chinese words for the gloss, and none shares a character with the meaning."""
        return self.tr is not None and chinese_apart(zh, self.tr.words_for(key, synset))

    def _log_count(self, key, pos, s):
        n = self.wn.sense_counts.get((key, pos, s.key[1]), 0)
        return n.bit_length()

    def listed_concept(self, rec):
        """A concept for a word of the reviewed antonym list: its WordNet concept, or one without a
        WordNet sense (its English word its first gloss) when no gloss is a WordNet word."""
        c = self.concept(rec)
        if c is None:
            c = self._new_concept(rec, graph_pos(rec['senses'][0][0]) or 'phrase')
            c.en = gloss_key(c.glosses[0])[0] if c.glosses else ''
        return c

    def _new_concept(self, rec, pos):
        """A concept of an EDICT record with what its first sense says, without a WordNet sense."""
        tags, glosses = rec['senses'][0]
        c = Concept('ja:%s:%s' % (rec['expression'], rec['reading']), rec['expression'], rec['reading'], pos)
        c.keys = {gloss_key(g)[0] for g in glosses} - {''}
        c.glosses = list(glosses)
        c.register = next((_REGISTERS[t] for t in tags if t in _REGISTERS), None)
        c.zh = self.meanings.get((rec['expression'], rec['reading']), '')
        return c

    def concept(self, rec):
        """A concept for one common EDICT record, or None when no gloss of its first sense is a
        WordNet word."""
        tags, glosses = rec['senses'][0]
        pos = graph_pos(tags)
        if pos is None:
            return None
        keyed = [gloss_key(g) for g in glosses]
        keys = [k for k, _ in keyed if k]
        c = self._new_concept(rec, pos)
        allowed = WORDNET_POS[pos]
        # Foreign people are written in katakana.
        people = re.search(r'[\u30a0-\u30ff]', rec['expression']) is not None
        for n, (key, notes) in enumerate(keyed[:GLOSSES_MATCHED]):
            if not key or key not in self.wn.index:
                continue
            # A note may name the sense whole (ライオン "lion (Panthera leo)").
            phrases = {p.strip().lower() for p in re.findall(r'\(([^()]*)\)', glosses[n])}
            others = set(keys) - {key}
            words = set(notes)
            for k in others:
                words.update(chinese.content_words(k))
            common = chinese.written_capitalised(glosses[n], key) is False
            # The gloss's own word in another gloss ("spring (e.g. coil, leaf); power spring") supports
            # every sense of it alike, and so none.
            ranked = self.ranked_senses(key, allowed, others | phrases, words - {key}, notes, common, people)
            pinned = (rec['expression'], rec['reading'], key)
            if pinned in self.senses:
                if self.senses[pinned] is None:
                    continue
                found = [(0.0, 0.0, t) for pos in allowed for t in self.wn.senses(key, pos)
                         if t.definition().startswith(self.senses[pinned])]
                if not found:
                    raise ListError('the reviewed sense of %s %s is no sense of %s: %s' % (*pinned, self.senses[pinned]))
                ranked = found[:1] + [r for r in ranked if r[2] is not found[0][2]]
            else:
                ranked = self.agreeing(ranked, key, c.zh)
            if not ranked:
                continue
            s = ranked[0][2]
            if c.primary is None:
                c.primary = s
                c.en = key
                c.category = s.lexname
                # By use alone: nothing else in the EDICT sense names the sense among several.
                c.guessed = len(ranked) > 1 and ranked[0][1] <= 0 and pinned not in self.senses
            # The main sense of the main gloss in the word's own part of speech and, for a verb, of
            # its transitivity (負ける "to lose", vi, is lose as in a contest, not lose a thing), for
            # its antonyms (see concept_relations) when it is surely the word's own: another gloss
            # of the EDICT sense is a word of that WordNet sense (明るい "light; well-lit; bright"),
            # the rest of the EDICT sense agrees with it otherwise (a near word, a note or gloss
            # sharing a word or its stem with its definition: 勝つ "to win; to gain victory" is win,
            # "be victorious"), or the gloss is all the EDICT sense says (デジタル "digital") and no
            # other sense is supported but one with the same opposite (高い "high": high in height
            # and in degree, both the opposite of low). A sense only likely by use is not: ぞんざい
            # "rough; careless" is not rough to the touch, 明るい not light in weight. The gloss's
            # own word in another gloss supports nothing (軽い "light; feeling light"), and a gloss
            # with a word in brackets before it, or an article before a word that is no noun, is a
            # phrase, not the word: 幾つか "(a) few" is some, not the opposite of many; 稍 "a
            # little" is not small.
            raw = glosses[n].lstrip().lower()
            if key == c.en and not raw.startswith('(') and \
                    (pos == 'noun' or not raw.startswith(('a ', 'an ', 'the '))):
                own_ranked = [r for r in (self.ranked_senses(key, allowed, others, words - {key}, common=common,
                                                             people=people)
                                          if key in words else ranked)
                              if r[2].key[0] == allowed[0] and fits_transitivity(tags, r[2])]
                context = stems(words - {key})
                supported = [t for _, support, t in own_ranked
                             if others & {l.lower() for l in t.lemmas} or support > 0 or
                             context & stems(chinese.content_words(t.definition()))]
                main = own_ranked[0][2] if own_ranked else None
                known = {x for t in supported for x in self.opposite_names(t)}
                if main in supported or main and len(glosses) == 1 and \
                        (not supported or self.opposite_names(main) & known):
                    c.own = main
                # A reviewed sense is the word's own (明るい: light as emitting light, opposite dark).
                if self.senses.get(pinned) and s.key[0] == allowed[0] and fits_transitivity(tags, s):
                    c.own = s
            if s not in c.synsets:
                c.synsets.append(s)
        if c.primary is None:
            return None
        return c


def name_sense(wn, synset, word):
    """Whether a sense of a word is a name, which EDICT writes with a capital like WordNet: a month,
    a day, a country, its people or its language (translate.named_sense: March, Turkey), a
    capitalised abbreviation (He for helium, Mar for March), or one thing of its kind that SemCor
    never met (an instance: Cam the river, Waters the singer; not the Moon or the Earth, which EDICT
    writes in lower case as moon and earth). EDICT's lower-case glosses name common senses (march,
    cam), while it writes a few names in lower case too (protestant, gospel), which are no such
    senses."""
    low = word.lower()
    form = next((l for l in synset.lemmas if l.lower() == low), '')
    if not form[:1].isupper():
        return False
    return len(form) <= 3 or translate.named_sense(synset, word) or \
        any(symbol == '@i' for symbol, _, _, _ in synset.pointers) and \
        not wn.sense_counts.get((low, synset.key[0], synset.key[1]), 0)


def _ancestors(wn, synset, depth):
    """The hypernyms of a synset up to depth levels, nearest first: [(level, synset key)]."""
    found = {}
    frontier = [synset]
    for level in range(1, depth + 1):
        nxt = []
        for s in frontier:
            for symbol, target, _, _ in s.pointers:
                if symbol in ('@', '@i') and target in wn.synsets and target not in found:
                    found[target] = level
                    nxt.append(wn.synsets[target])
        frontier = nxt
    return sorted((level, key) for key, level in found.items())


class _RootDepth:
    """The fewest hypernym steps from a synset up to a top synset: the abstract top of the
    hierarchy ("entity", "object", "abstraction") is no useful relative."""

    def __init__(self, wn):
        self.wn = wn
        self.memo = {}

    def __call__(self, key):
        if key in self.memo:
            return self.memo[key]
        self.memo[key] = 0  # guards against cycles
        s = self.wn.synsets[key]
        ups = [t for sym, t, _, _ in s.pointers if sym in ('@', '@i') and t in self.wn.synsets]
        d = 0 if not ups else 1 + min(self(t) for t in ups)
        self.memo[key] = d
        return d


def same_sense(wn, a, b):
    """Whether two words on one WordNet sense mean the same: they share two glosses, or a gloss
    that has at most two senses in WordNet (so no homograph can join them), or one Chinese meaning.
    学校 "school" and 一派 "school; sect; faction" share only "school", a word of many senses, and
    are no synonyms; 速い and 早い share "fast" and "quick"."""
    shared = a.keys & b.keys
    if len(shared) >= 2 or (a.zh and a.zh == b.zh):
        return True
    for k in shared:
        senses = sum(len(wn.index.get(k, {}).get(pos, ())) for pos in WORDNET_POS.get(a.pos, ()))
        if 1 <= senses <= 2:
            return True
    return False


def chinese_apart(zh, words):
    """Whether a Chinese meaning shares no character with any of some Chinese words, which there are."""
    mine = set(_CJK.findall(_NOTE.sub('', zh or '')))
    return bool(mine) and bool(words) and not any(mine & set(w) for w in words)


def guessed_apart(wn, a, b, words_for=None):
    """Whether a word whose sense was only guessed by use (Concept.guessed) says it is not the other
    word's sense: the translator's Chinese words of the sense (words_for(gloss, sense)) share no
    character with its Chinese meaning, nor does the other word's Chinese, and the glosses of the two
    words do not make them one (same_sense); where the translator has no Chinese for the sense,
    nothing tells. 墜落 "fall; crash" (墜落), guessed as autumn (秋, 秋季), is not 秋 (秋天); エンジン "engine" (引擎) is the engine the translator calls 引擎, 歯止め
    (煞車；遏止) the brake that ブレーキ (煞車) is."""
    if words_for is None or not a.guessed or same_sense(wn, a, b):
        return False
    words = words_for(a.en, a.primary)
    return bool(words) and chinese_apart(a.zh, words + [b.zh])


_KANA_ONLY = re.compile(r'^[\u30a0-\u30ffー]+$')
# EDICT's register markers, as a note to an English word (食う: eat (colloquial)).
_REGISTERS = {'hon': 'honorific', 'hum': 'humble', 'pol': 'polite', 'col': 'colloquial', 'sl': 'slang',
              'vulg': 'vulgar', 'male': 'male speech', 'fem': 'female speech', 'arch': 'archaic', 'rare': 'rare'}


def main_rank(c):
    """How much a concept is the word a learner knows for its sense, best lowest: an N5 or N4 word,
    then the more frequent written form (ライオン before 獅子, an N1 word), the easier JLPT level, a
    Chinese meaning, a word not written in katakana (椅子 before チェア)."""
    level = jlpt.LEVELS.index(c.level) if c.level in jlpt.LEVELS else len(jlpt.LEVELS)
    return (level >= 2, c.frequency or math.inf, level, not c.zh, bool(_KANA_ONLY.match(c.ja)), c.id)


def main_word(members, key):
    """The concept among members whose main sense is the WordNet sense key that a learner knows
    best (main_rank), or None: related words link to one word of a sense, so that its synonyms do
    not each pass the same neighbours on."""
    found = [c for c in members if c.primary.key == key]
    return min(found, key=main_rank) if found else None


def concept_relations(wn, concepts, words_for=None):
    """The relation rows (a, type, b) among the concepts, each unordered pair once, the strongest
    kind kept (synonym, then antonym, then related). words_for(gloss, sense) gives the translator's
    Chinese words of a sense (guessed_apart)."""
    by_synset = {}
    for c in concepts:
        for s in c.synsets:
            by_synset.setdefault(s.key, []).append(c)
    pairs = {}
    strength = {'synonym': 0, 'antonym': 1, 'related': 2}

    def add(a, kind, b):
        if a.id == b.id or a.ja == b.ja:
            return
        key = (a.id, b.id) if a.id < b.id else (b.id, a.id)
        old = pairs.get(key)
        if old is None or strength[kind] < strength[old]:
            pairs[key] = kind

    # Words whose main sense is one WordNet sense are synonyms (速い, 早い); a word whose other
    # gloss names that sense joins them when the group is small.
    for key, members in by_synset.items():
        main = [c for c in members if c.primary.key == key]
        if len(main) > SYNONYM_GROUP_LIMIT:
            continue
        side = [c for c in members if c.primary.key != key] if len(members) <= SIDE_GROUP_LIMIT else []
        for i, a in enumerate(main):
            for b in main[i + 1:] + side:
                if same_sense(wn, a, b):
                    add(a, 'synonym', b)

    # Antonyms are WordNet's antonym pairs between the two words' main senses, each the word's own
    # (Concept.own): the main sense of one word's first gloss and that of the other's, as WordNet
    # pairs the two words themselves, not merely two words spelled like the pair or a word of
    # another sense. 高い "high; tall" and 低い "low (of degree)" are high and low; 勝つ "win" and
    # 負ける "lose; be defeated" likewise. 淡い "light (colour)" is light in colour, whose opposite is
    # dark in colour, so it is no antonym of 暗い "dark", which is dark as in unlit. やって来る "to
    # come along" is no antonym of 消える "to go out; to vanish" (vanish is not its first gloss), nor
    # 打つ "to hit" of 欠かす "to miss (doing)" (not the main sense of its first gloss), nor 娘
    # "daughter" of 男の子 "boy; son": WordNet's antonym of daughter is son, another word of the boy
    # sense. Adjectives similar to a head adjective are not lifted to the head's opposite: マイクロ
    # "micro" is small, but no antonym of 大きい.
    main = [c for c in concepts if c.own]
    by_sense = {}
    for c in main:
        by_sense.setdefault(c.own.key, []).append(c)
    choices = {}
    for a in main:
        found = {}
        for symbol, target, src, dst in a.own.pointers:
            if symbol != '!' or src and wn.lemma_number(a.own, a.en) != src:
                continue
            for b in by_sense.get(target, ()):
                if b.pos == a.pos and b.id != a.id and not (dst and wn.lemma_number(b.own, b.en) != dst):
                    found.setdefault(target, []).append(b)
        # Two words per antonym, the best known (大きい: small -> 小さい, 小さな).
        if found:
            choices[a.id] = {b.id: main_rank(b) for words in found.values() for b in sorted(words, key=main_rank)[:2]}
    # Pairs both words choose first, then the best known; no word gets more than ANTONYMS, so a
    # common word is not the antonym of every word that names its opposite.
    opposite = {}
    by_id = {c.id: c for c in concepts}
    for a_id, chosen in choices.items():
        for b_id, rank in chosen.items():
            key = (a_id, b_id) if a_id < b_id else (b_id, a_id)
            mutual = a_id in choices.get(b_id, {})
            score = (not mutual, (not by_id[a_id].zh) + (not by_id[b_id].zh), rank)
            if key not in opposite or score < opposite[key]:
                opposite[key] = score
    linked = {}
    for (x, y), _ in sorted(opposite.items(), key=lambda t: (t[1], t[0])):
        if linked.get(x, 0) < ANTONYMS and linked.get(y, 0) < ANTONYMS:
            add(by_id[x], 'antonym', by_id[y])
            linked[x] = linked.get(x, 0) + 1
            linked[y] = linked.get(y, 0) + 1
    depth = _RootDepth(wn)

    def abstract(key):
        return key[0] == 'noun' and depth(key) < TOP_DEPTH

    # The other words of a sense link to its best known word, which takes the sense's links; not a
    # word whose sense was only guessed by use where its Chinese meaning shares no character with
    # the sense's Chinese words (guessed_apart): 墜落 "fall; crash" (墜落), guessed as autumn (秋,
    # 秋季), is no word beside 秋 that a map of winter reaches through autumn.
    sense_words = []
    for a in concepts:
        b = main_word(by_synset[a.primary.key], a.primary.key)
        if b is a:
            sense_words.append(a)
        elif not guessed_apart(wn, a, b, words_for):
            add(a, 'related', b)

    # Words on the senses WordNet points to; a noun hypernym near the top of the hierarchy is too
    # abstract to relate its words (経済 "economy" is a system, and so are ネット "network" and
    # 身体 "body"). A satellite adjective takes its head's links but not the head's other
    # satellites, and a word links to its best known narrower words only: otherwise a common word
    # sits in a clique (大きい among forty words for big) whose links add up in its map above its
    # own antonym.
    for a in sense_words:
        senses = [a.primary]
        if a.primary.satellite:
            senses.append(wn.head(a.primary))
        narrower = []
        for s in senses:
            for symbol, target, _, _ in s.pointers:
                if symbol in ('@', '@i') and abstract(target) or symbol in ('~', '~i') and abstract(s.key) or \
                        symbol == '&' and s is not a.primary:
                    continue
                if symbol in _RELATED_POINTERS or symbol in ('@', '@i', '~', '~i'):
                    b = main_word(by_synset.get(target, ()), target)
                    if b is None:
                        continue
                    if symbol in ('~', '~i'):
                        narrower.append(b)
                    else:
                        add(a, 'related', b)
        for b in sorted(narrower, key=main_rank)[:NARROWER]:
            add(a, 'related', b)

    # Relatives: the nearest words whose main senses meet under one hypernym within a few levels
    # (猫 and 犬 under "carnivore"), one word of each sense; not under an abstract hypernym, nor under
    # one of another kind than the word (another lexicographer file than its sense's): a beverage, a
    # food, is a kind of liquid, a substance, and what else is a liquid (ink) is no relative of it.
    ancestry = {c.id: _ancestors(wn, c.primary, ANCESTOR_DEPTH) for c in sense_words}

    def own_kind(c, key):
        return wn.synsets[key].lexname == c.primary.lexname

    under = {}
    for c in sense_words:
        for level, key in ancestry[c.id]:
            if not own_kind(c, key):
                continue
            if level <= FAMILY_DEPTH and key[0] == 'noun' and not abstract(key):
                under.setdefault(key, []).append((level, c))
    for a in sense_words:
        if a.primary.key[0] != 'noun':
            continue  # verbs and adjectives under one hypernym are too loose a family
        near = {}
        for level, key in ancestry[a.id]:
            if level > FAMILY_DEPTH:
                break
            if not own_kind(a, key):
                continue
            members = under.get(key, ())
            if len(members) > FAMILY_LIMIT:
                continue
            for lb, b in members:
                if b is not a and b.primary.key != a.primary.key and level + lb <= FAMILY_DEPTH:
                    rank = (level + lb, len(members), main_rank(b))
                    if b.primary.key not in near or rank < near[b.primary.key][0]:
                        near[b.primary.key] = (rank, b)
        for _, b in sorted(near.values(), key=lambda t: t[0])[:RELATIVES]:
            add(a, 'related', b)

    # The broader word: the nearest hypernym within a few levels that has a word of its own (猫 →
    # 動物), one word of it, and only when it is not the broader word of so many words that its
    # neighbours would be everything of a kind (a hospital's map filled with casinos and skating
    # rinks through "building"); above the word's own hypernym, only one of its own kind: money, a
    # possession, is a medium of exchange and that a standard, which WordNet files with
    # communication, so money's map holds no 標準 "standard" or 規模 "scale".
    broader = {}
    for a in sense_words:
        found = []
        for level, key in ancestry[a.id]:
            if len(found) >= 2 or (found and level > 2):
                break
            if depth(key) < TOP_DEPTH or level > 1 and not own_kind(a, key):
                continue
            b = main_word(by_synset.get(key, ()), key)
            if b is not None:
                found.append(b)
        broader[a.id] = found
    gathered = {}
    for found in broader.values():
        for b in found:
            gathered[b.id] = gathered.get(b.id, 0) + 1
    for a in sense_words:
        for b in broader[a.id]:
            if gathered[b.id] <= BROADER_LIMIT:
                add(a, 'related', b)
    # At most RELATED_LIMIT related words a word, the best known kept: a map shows 26 direct
    # neighbours at most, and a word related to fifty (男 to every kind of man) would crowd out its
    # synonyms and antonyms.
    by_id = {c.id: c for c in concepts}
    related = {}
    for (x, y), kind in pairs.items():
        if kind == 'related':
            related.setdefault(x, []).append(y)
            related.setdefault(y, []).append(x)
    for x in sorted(related, key=lambda x: (-len(related[x]), x)):
        if len(related[x]) <= RELATED_LIMIT:
            continue
        ranked = sorted(related[x], key=lambda y: main_rank(by_id[y]))
        for y in ranked[RELATED_LIMIT:]:
            del pairs[(x, y) if x < y else (y, x)]
            related[y].remove(x)
        related[x] = ranked[:RELATED_LIMIT]
    return [(a, kind, b) for (a, b), kind in sorted(pairs.items())]


def _sense_names(wn, synset):
    """The stems of a sense's words and of the words of the senses it is a kind of."""
    words = {l.lower() for l in synset.lemmas}
    for symbol, target, _, _ in synset.pointers:
        if symbol in ('@', '@i') and target in wn.synsets:
            words.update(l.lower() for l in wn.synsets[target].lemmas)
    return stems(words)


def kanji_relations(wn, concepts):
    """The pairs of concepts (a, b: ids, a before b) whose Japanese words share a kanji in a related
    meaning, for the word map's ring of shared kanji: one word is part of the other (料理 of 料理人,
    料理屋; two characters at least), or their WordNet senses tell one topic: one sense (or the
    topic domain WordNet files it under) is the other's, or the two share words (the words of a
    sense, of the senses it is a kind of, and of its definition, as stems, those in the senses of
    many concepts left out), a word of a sense or of its kind counting two and one of a
    definition one, two at least (料理 "cookery" and 調理 "cooking" share cook; 音楽 "music" and 楽器
    "musical instrument" tone; 医者 "doctor" and 医学 "medical science" medical; 学校 "school" and 学生
    "student" educational and institution). 料理 and 修理 "repair", 地理 "geography" or 理由
    "reason" share 理 and no topic, nor 音楽 and 楽しい "enjoyable" 楽. A kanji that more than
    KANJI_SHARED_LIMIT concepts share joins none."""
    words, names, topics = {}, {}, {}
    for c in concepts:
        if c.primary is None:
            continue
        names[c.id] = _sense_names(wn, c.primary)
        words[c.id] = names[c.id] | stems(chinese.content_words(c.primary.definition()))
        topics[c.id] = {c.primary.key} | {t for symbol, t, _, _ in c.primary.pointers if symbol == ';c'}
    uses = {}
    for found in words.values():
        for w in found:
            uses[w] = uses.get(w, 0) + 1
    generic = {w for w, n in uses.items() if n > max(GENERIC_LEAST, GENERIC_STEMS * len(words))}

    def related(a, b):
        if len(a.ja) > 1 and a.ja in b.ja or len(b.ja) > 1 and b.ja in a.ja:
            return True
        if a.id not in words or b.id not in words:
            return False
        if topics[a.id] & topics[b.id]:
            return True
        shared = (words[a.id] & words[b.id]) - generic
        return sum(2 if w in names[a.id] or w in names[b.id] else 1 for w in shared) >= 2

    by_kanji = {}
    for c in concepts:
        for k in dict.fromkeys(ch for ch in c.ja if '\u3400' <= ch <= '\u9fff'):
            by_kanji.setdefault(k, []).append(c)
    pairs = set()
    for members in by_kanji.values():
        if len(members) > KANJI_SHARED_LIMIT:
            continue
        for i, a in enumerate(members):
            for b in members[i + 1:]:
                if a.id != b.id and (min(a.id, b.id), max(a.id, b.id)) not in pairs and related(a, b):
                    pairs.add((min(a.id, b.id), max(a.id, b.id)))
    return sorted(pairs)


def english_words(wn, limit):
    """The English words of the graph: single-word lemmas SemCor saw, most frequent first."""
    ranked = sorted((w for w, n in wn.counts.items() if n > 0 and w in wn.index and re.fullmatch(r"[a-z][a-z'-]*", w)),
                    key=lambda w: (-wn.counts[w], w))
    return ranked[:limit]


def english_relations(wn, words, senses=None):
    """Directed rows (a, type, b, apos, bpos) among the English words: each word's own links from
    its main senses (WordNet's similar-to and derivation pointers come in pairs, so the other word
    names the way back itself; an antonym is named back even from a sense too rare to give links).
    With senses (EnglishSenses), a word's links come from the part of speech of its main sense as
    en-dict.db shows it, that sense first (mean, v. 意思是, links to signify and convey, not to the
    adjective's hateful), and go only to a word in a sense it is known by (EnglishSenses.known)
    and its label may stand for (EnglishSenses.shows): capital, a seat of government, does not link to
    seat, whose seat of government is no sense a reader knows it by, so the map of capital holds no
    buttocks or furniture through it; merry does not link to gay, shown as 同性戀的. Antonyms,
    which WordNet pairs word by word, name the other word in whatever sense it has (win: lose, as
    fail to win)."""
    wanted = set(words)
    rows = {}
    strength = {'synonym': 0, 'antonym': 1, 'related': 2}

    def add(a, kind, b, apos, bpos):
        if a == b or b not in wanted:
            return
        key = (a, b, apos, bpos)
        old = rows.get(key)
        if old is None or strength[kind] < strength[old]:
            rows[key] = kind

    for w in words:
        main = senses.main(w) if senses else None
        for pos in wn.pos_order(w) if main is None else [main.key[0]]:
            counts = {'synonym': 0, 'antonym': 0, 'related': 0}

            def take(kind, b, bpos, sense):
                if counts[kind] < EN_LIMITS[kind] and b in wanted and b != w and \
                        (senses is None or kind == 'antonym' or sense.key in senses.known(b) and senses.shows(b, sense)):
                    counts[kind] += 1
                    add(w, kind, b, pos, bpos)

            # Only the senses the word's own label may stand for give it links, as only those its
            # targets are shown in: deposit, shown as 存款, links to no sediment (沉積物).
            used = [s for s in english_senses(wn, w, pos, main) if senses is None or senses.shows(w, s)]
            for n, s in enumerate(used):
                number = wn.lemma_number(s, w)
                for l in s.lemmas:
                    take('synonym', l.lower(), pos, s)
                if n == 0 and pos == 'adj':
                    # The adjectives similar to a word's main sense are its near-synonyms
                    # (fast: quick, rapid, speedy).
                    for symbol, target, _, _ in s.pointers:
                        if symbol == '&' and target in wn.synsets:
                            for l in wn.synsets[target].lemmas[:2]:
                                take('synonym', l.lower(), pos, wn.synsets[target])
                for symbol, target, src, dst in s.pointers:
                    t = wn.synsets.get(target)
                    if t is None:
                        continue
                    if src and src != number:
                        continue  # a word-level pointer of another lemma of the synset
                    names = [t.lemmas[dst - 1].lower()] if dst and dst <= len(t.lemmas) else [l.lower() for l in t.lemmas[:2]]
                    kind = 'antonym' if symbol == '!' else 'related'
                    if symbol != '!' and symbol not in _RELATED_POINTERS and symbol not in ('@', '@i'):
                        continue
                    for b in names:
                        take(kind, b, target[0], t)
                if s.satellite:
                    h = wn.head(s)
                    for l in h.lemmas[:1]:
                        take('related', l.lower(), pos, h)
    # An antonym is named back: lose lists win, though "fail to win" is only lose's second sense by
    # use, as win's main sense names lose.
    for (a, b, apos, bpos), kind in list(rows.items()):
        if kind == 'antonym' and (b, a, bpos, apos) not in rows:
            rows[(b, a, bpos, apos)] = 'antonym'
    return sorted((a, kind, b, apos, bpos) for (a, b, apos, bpos), kind in rows.items())


def english_senses(wn, word, pos, main=None):
    """The senses of an English word in one part of speech that give it links, the most used first:
    its first EN_SENSES, less the rare ones (used less than a fifth as often as the most used one:
    fast "dissolute", big "pregnant"), and its main sense (main, a synset) first when it is of this
    part of speech."""
    first = wn.senses(word, pos)[:EN_SENSES]
    top = max((wn.sense_counts.get((word, pos, s.key[1]), 0) for s in first), default=0)
    used = [s for n, s in enumerate(first) if not n or wn.sense_counts.get((word, pos, s.key[1]), 0) * 5 >= max(top, 1)]
    if main is not None and main.key[0] == pos:
        used = [main] + [s for s in used if s.key != main.key]
    return used


# The labels of en-dict.db's lines that name a WordNet part of speech.
_LINE_POS = {'n.': 'noun', 'v.': 'verb', 'adj.': 'adj', 'adv.': 'adv'}
_NOTE = re.compile(r'（[^（）]*）|\([^()]*\)')
_CJK = re.compile(r'[\u3400-\u9fff]')


class EnglishSenses:
    """The English words as en-dict.db shows them: lines(word) gives a word's translation lines
    ([] for none), reviewed ones first; table, the reviewed table (translate.Table), says in
    English the sense each of its lines means.

    main(word) is the WordNet sense of the word's first line: of the line's part of speech, the
    sense whose words (its lemmas, definition and near senses) share most with the sense the
    reviewed table names for the line (capital: "the seat of government", WordNet's third noun
    sense), else the most used that is no name (name_sense), unless the line's Chinese names it. chinese(word) is that sense's Chinese: the words of the first line,
    the word a reader expects most first (a reviewed line naming one sense for each of its words,
    "首都；資本；大寫字母" for "the seat of government; money; an upper-case letter", gives its first).
    known(word) holds the senses a reader knows the word by: its main sense and those that give it
    links (english_senses). shown(word) holds the senses its node's label names (the first word of
    chinese(word), which an English-only node shows): its main sense and, with words_for (the
    translator's words of a sense, translate.Translator.words_for), the senses that word translates
    (gay, adj. 同性戀的；快樂的, is shown as homosexual, not as merry); shows(word, sense) tells
    whether a link in a sense may show the word so."""

    def __init__(self, wn, lines, table=None, words_for=None):
        self.wn = wn
        self._lines = lines
        self.table = table or {}
        self._words_for = words_for
        self._main = {}
        self._known = {}
        self._shown = {}

    def shown(self, word):
        found = self._shown.get(word)
        if found is None:
            main = self.main(word)
            found = {main.key} if main is not None else set()
            label = self.chinese(word)[:ZH_WORDS]
            if label and self._words_for is not None:
                found.update(s.key for pos in self.wn.pos_order(word) for s in self.wn.senses(word, pos)[:12]
                             if label[0] in self._words_for(word, s))
            self._shown[word] = found
        return found

    def shows(self, word, sense):
        """Whether the word's label may stand for it in a sense: one of the senses it names (shown),
        or, with the translator's words, a sense of the main sense's part of speech that has no
        Chinese of its own to tell it apart (think and believe, shown as 相信, in its sense of
        judging), unlike bat, shown as 蝙蝠, in its sense of a club (球棒), or mum, shown as 媽媽, as
        an adjective."""
        if sense.key in self.shown(word):
            return True
        main = self.main(word)
        return self._words_for is not None and main is not None and sense.key[0] == main.key[0] and \
            not self._words_for(word, sense)

    def _reviewed_sense(self, word):
        """The English sense the reviewed table names for the word's first line, or ''."""
        lines = self._lines(word) or []
        reviewed = self.table.get(word) or []
        senses = getattr(self.table, 'senses', {}).get(word) or []
        return senses[0] if lines and reviewed and senses and reviewed[0] == lines[0] else ''

    def chinese(self, word):
        lines = self._lines(word) or []
        if not lines:
            return []
        text = _NOTE.sub('', lines[0].split(' ', 1)[-1])
        words = [w.strip() for w in text.split('；') if _CJK.search(w)]
        parts = [p for p in self._reviewed_sense(word).split(';') if p.strip()]
        return words[:1] if 1 < len(parts) == len(words) else words

    def main(self, word):
        if word in self._main:
            return self._main[word]
        lines = self._lines(word) or []
        label = lines[0].split(' ', 1)[0] if lines else ''
        pos = _LINE_POS.get(label)
        candidates = self.wn.senses(word, pos)[:12] if pos else []
        found = None
        if candidates:
            text = stems(chinese.content_words(self._reviewed_sense(word).split(';')[0]))
            best = 0
            for s in candidates:
                shared = len(text & self._sense_words(s))
                if shared > best:
                    found, best = s, shared
            # Else the word's first sense that is no name (braille is the writing, not Louis
            # Braille), but a name its Chinese names (turkey, n. 土耳其: Turkey).
            names = [s for s in candidates if name_sense(self.wn, s, word)]
            label = self.chinese(word)[:ZH_WORDS]
            if found is None and names and label and self._words_for is not None:
                found = next((s for s in names if label[0] in self._words_for(word, s)), None)
            found = found or next((s for s in candidates if s not in names), candidates[0])
        else:
            order = self.wn.pos_order(word)
            found = (self.wn.senses(word, order[0]) or [None])[0] if order else None
        self._main[word] = found
        return found

    def _sense_words(self, synset):
        """The stems of a sense's lemmas, its definition and the lemmas of the senses it points to
        (broader, narrower, similar, derived; and the definitions of its derived senses, so that
        "ask a price" finds charge, "demand payment", through the charge that is a price)."""
        words = {l.lower() for l in synset.lemmas} | chinese.content_words(synset.definition())
        for symbol, target, _, _ in synset.pointers:
            t = self.wn.synsets.get(target)
            if t is None or symbol not in ('@', '@i', '~', '~i', '&', '^', '+', '='):
                continue
            words.update(l.lower() for l in t.lemmas)
            if symbol == '+':
                words.update(chinese.content_words(t.definition()))
        return stems(words)

    def known(self, word):
        found = self._known.get(word)
        if found is None:
            main = self.main(word)
            found = {s.key for pos in self.wn.pos_order(word) for s in english_senses(self.wn, word, pos)}
            if main is not None:
                found.add(main.key)
            self._known[word] = found
        return found

    def agrees(self, zh, word):
        """Whether a Chinese text (a Japanese word's Chinese meaning) names the word's main sense: one
        of its words (an adjective's 的 aside) and one of chinese(word) are one word, are written with
        the same characters (唱歌, 歌唱) or share two characters in a row (菸灰缸, 煙灰缸), its word is
        one character of the other (速い 快 for fast, 快速; 多い 多 for many, 許多), or the other is one
        character its word ends with, as a kind of it (砂糖 for sugar, 糖). Not a word sharing one
        character otherwise (秩序, orderliness, is no 順序, sequence; 水分, moisture, is no 水)."""
        mine = [w.strip() for w in re.split('[；，、,;/／]', _NOTE.sub('', zh)) if _CJK.search(w)]
        for a in mine:
            a = a[:-1] if len(a) > 1 and a.endswith('的') else a
            for b in self.chinese(word):
                if a == b or set(a) == set(b) or (len(a) == 1 and a in b) or (len(b) == 1 and a.endswith(b)) or \
                        any(a[i:i + 2] in b for i in range(len(a) - 1)):
                    return True
        return False


def is_main_sense(wn, c, key, senses=None):
    """Whether one of the concept's senses (those its glosses found, c.synsets) is the English
    word's main sense: the sense of its first line in en-dict.db (EnglishSenses.main) when senses
    are given, else its most used sense in the concept's part of speech. 滲む "to run (of ink)" is
    not run as a learner knows it, 走る is."""
    if c.primary is None:
        return False
    main = senses.main(key) if senses else None
    if main is None:
        found = wn.senses(key, c.primary.key[0])
        main = found[0] if found else None
    return main is not None and any(s.key == main.key for s in c.synsets)


def sense_note(wn, c):
    """A word that tells a concept's WordNet sense from the others of its English word: another
    word of the sense (結婚: marriage (matrimony)), else the first word of the sense it is a kind
    of; '' when there is none."""
    if c.primary is None:
        return ''
    for l in c.primary.lemmas:
        if l.lower() != c.en.lower():
            return l.lower()
    for symbol, target, _, _ in c.primary.pointers:
        if symbol in ('@', '@i') and target in wn.synsets:
            return wn.synsets[target].lemmas[0].lower()
    return ''


def english_joins(wn, concepts, senses=None, english=None):
    """Keeps each concept's English word only where the engine should find the concept by it: the
    engine finds a Japanese word by its English word (the English entry's word map, the English
    map's centre, the most linked word winning), so that must be a plain word of the English
    word's main sense. For the English words of the map (english, all when not given), a concept
    is of that sense (on_main) when its Chinese names the sense
    (EnglishSenses.agrees: 結果 for result, not 所為 緣故；錯 for consequence, 勝敗 for issue or
    卑劣 for mean, whose en-dict.db lines start with 後果, 問題 and 意思是), or, without Chinese,
    when its WordNet sense is the main sense (is_main_sense: not 帝京 "the capital" for capital,
    whose money sense WordNet gave it), except a loanword without Chinese where a word with Chinese
    names the sense among its glosses (ハイム, where 宅 "house; home" is 住宅；家 for home); a word
    the reviewed antonym list adds without a WordNet sense always is. Without senses, or for other
    words (phrases such as younger sister), it is when its WordNet sense is the word's most used in
    its part of speech. The best concept of the sense (one with Chinese, then main_rank; for other
    words the best of all that have the word, the one of its most used sense first) keeps the
    word, and so do the others, unless EDICT narrows the gloss with a note (滲む "to run (of
    liquid)", 預ける "to leave (in someone's keeping)"), marks a register (ご覧になる, honorific), the
    word is a loanword (シャン, ブック), a word without a JLPT level beside an N5 or N4 word (喫する
    beside 食べる for eat) or one without Chinese beside one with (案件 beside 課題 for issue); chair
    is not 議長's main sense.
    Another concept takes a gloss of its first sense it may keep (議長: chairman), else its gloss
    with EDICT's note (run (of liquid)), else its word with its next gloss as a note (書籍: book
    (publication)), else with its register (食う: eat (male speech)), else with a word of its WordNet
    sense (sense_note; 結婚: marriage (matrimony)), else no English word: a loanword says its English
    itself (ブック). An English word that no concept keeps is an English-only node of the map, with
    the Chinese of its own main sense. Concepts are changed in place."""
    def checked(key):
        return senses is not None and (english is None or key in english)

    # The words a Japanese word with Chinese names among its glosses: a loanword without Chinese
    # gives way to it.
    named = {k for c in concepts if c.zh for k in c.keys
             if checked(k) and senses.chinese(k) and senses.agrees(c.zh, k)}

    def on_main(c, key):
        if not checked(key):
            return is_main_sense(wn, c, key)
        if c.zh and senses.chinese(key):
            return senses.agrees(c.zh, key)
        if not c.zh and _KANA_ONLY.match(c.ja) and key in named:
            return False
        return c.primary is None or is_main_sense(wn, c, key, senses)

    def rank(c, key):
        if checked(key):
            return not c.zh, main_rank(c)
        return main_rank(c)[0], not on_main(c, key), main_rank(c)[1:]

    holders = {}
    for c in concepts:
        if not checked(c.en) or on_main(c, c.en):
            holders.setdefault(c.en, []).append(c)
    best = {key: min(cs, key=lambda c: rank(c, key)) for key, cs in holders.items()}

    def keeps(c, key):
        if checked(key) and not on_main(c, key):
            return False
        if best.setdefault(key, c) is c:
            return True
        noted = any(gloss_key(g)[0] == key and '(' in g for g in c.glosses)
        basic = main_rank(best[key])[0] is False and c.level is None
        unnamed = checked(key) and bool(best[key].zh) and not c.zh
        return on_main(c, key) and not (noted or c.register or basic or unnamed or _KANA_ONLY.match(c.ja))

    # Better concepts first, so that a gloss taken in place of a lost English word goes to the
    # better of two that want it.
    for c in sorted(concepts, key=main_rank):
        if not c.en or keeps(c, c.en):
            continue
        keys = [gloss_key(g)[0] for g in c.glosses]
        free = [k for k in keys if k and k != c.en and k in wn.index and keeps(c, k)]
        noted = [g.strip() for g in c.glosses if gloss_key(g)[0] == c.en and '(' in g]
        others = [k for k in keys if k and k != c.en]
        if free:
            c.en = free[0]
        elif noted:
            c.en = re.sub(r'^to ', '', noted[0])
        elif others and not _KANA_ONLY.match(c.ja):
            c.en = '%s (%s)' % (c.en, others[0])
        elif c.register:
            c.en = '%s (%s)' % (c.en, c.register)
        elif senses and not _KANA_ONLY.match(c.ja) and sense_note(wn, c):
            c.en = '%s (%s)' % (c.en, sense_note(wn, c))
        else:
            c.en = ''


def listed_antonyms(builder, records, concepts, relations, pairs, rejected=()):
    """The relations with the reviewed antonym pairs added (antonym in place of any other kind
    between the two) and the rejected pairs' antonyms taken out, and the concepts with the listed
    words that were missing (concepts grows); a pair naming a word EDICT does not have is left out."""
    by_key = {(c.ja, c.reading): c for c in concepts}
    by_record = {}
    for rec in records:
        by_record.setdefault((rec['expression'], rec['reading']), rec)
    listed = {}
    for a, b in pairs:
        if a not in by_record or b not in by_record:
            continue
        for key in (a, b):
            if key not in by_key:
                by_key[key] = builder.listed_concept(by_record[key])
                concepts.append(by_key[key])
        x, y = sorted((by_key[a].id, by_key[b].id))
        listed[(x, y)] = by_key[a], by_key[b]
    ids = {(c.ja, c.reading): c.id for c in concepts}
    wrong = {frozenset((ids[a], ids[b])) for a, b in rejected if a in ids and b in ids}
    kept = [(a, kind, b) for a, kind, b in relations
            if (a, b) not in listed and (b, a) not in listed and not (kind == 'antonym' and {a, b} in wrong)]
    kept.extend((x, 'antonym', y) for x, y in listed)
    return sorted(kept, key=lambda r: (r[0], r[2]))


def search_only(builder, records, graph, reviewed, usual=None):
    """The words with a Chinese line that the graph lacks, as concepts without links or English
    word, so that the Chinese search finds them by their Chinese while the words a map shows, and
    the English words the engine finds a concept by, stay as they are: every common word (当時,
    最近, 自衛隊, which no WordNet sense links to another word) and the words of the reviewed Chinese
    tables (reviewed: their (expression, reading); 筆電 ノートパソコン, 塑膠袋 ビニール袋, 立可白 修正液).
    A word EDICT does not mark common joins only where no word of the graph has its first Chinese
    meaning, so that a rarer spelling or a slang word (リンゴ, チャリ) takes no place before the word
    of the graph (林檎, 自転車); nor does a common word that is only another spelling of a word
    already there (人ごみ of 人込み: the same reading and first meaning) or a reading of a form already
    there that is not the form's usual one (usual: {expression: the reading text mostly gives it};
    悪い read にくい beside 悪い, while 他人 read たにん joins beside the rare 他人 read ひと), unless a
    reviewed table names it. Its map holds the words that share its Chinese."""
    meant = {first_meaning(c.zh) for c in graph if c.zh}
    spelt = {(japanese_meta.hiragana(c.reading), first_meaning(c.zh)) for c in graph if c.zh}
    forms = {c.ja for c in graph}
    ids = {c.id for c in graph}
    out, seen = [], set()
    # The reviewed words first, so that a common spelling of one of them stays out as well.
    for rec in sorted(records, key=lambda r: (r['expression'], r['reading']) not in reviewed):
        key = (rec['expression'], rec['reading'])
        listed = key in reviewed
        if not (listed or rec['common']) or key in seen:
            continue
        seen.add(key)
        c = builder._new_concept(rec, graph_pos(rec['senses'][0][0]) or 'phrase')
        if c.id in ids or not c.zh or (not rec['common'] and first_meaning(c.zh) in meant):
            continue
        spelling = (japanese_meta.hiragana(c.reading), first_meaning(c.zh))
        if not listed and ((c.ja in forms and (usual or {}).get(c.ja) != c.reading) or spelling in spelt):
            continue
        out.append(c)
        forms.add(c.ja)
        spelt.add(spelling)
    return out


def first_meaning(zh):
    """The first meaning of a Chinese line, without its notes: （商店結帳給的）塑膠袋；購物袋 → 塑膠袋."""
    return re.split('[；，、,;/／]', _NOTE.sub('', zh))[0].strip()


def build_idea(db_path, wn, translator, records, revision, meanings=None, jlpt_index=None, levels=None,
               antonyms=(), frequency=None, rejected=(), english_lines=None, senses=None, reviewed=frozenset(),
               usual=None):
    """Writes idea.db and gives its figures: concepts, English-only words, relations by kind, nodes
    with a level. jlpt_index holds the rows of jlpt.db (jlpt.index_rows): a Japanese word's JLPT
    level is the one the engine reads for it; levels (cefr.Levels) gives the CEFR level of a node's
    English word in its part of speech; antonyms are the reviewed antonym pairs (read_antonyms),
    added to WordNet's, and rejected the lifted pairs that are no opposites (NOT_ANTONYM_LIST);
    frequency ranks written forms, most frequent lowest (which of a sense's words its links go
    to); english_lines(word) gives an English word's lines as en-dict.db shows them (the
    translator's lines when not given), which say its main sense (EnglishSenses); senses are the
    reviewed senses of words WordNet's use would read otherwise (read_senses). reviewed holds the
    (expression, reading) of the words the reviewed Chinese tables give a meaning
    (japanese_chinese.read_table), which join the graph for the Chinese search with the common words
    (search_only, with usual: {expression: its usual reading})."""
    builder = GraphBuilder(wn, translator, meanings, senses)
    concepts = []
    seen = set()
    for rec in records:
        if not rec['common'] or (rec['expression'], rec['reading']) in seen:
            continue
        seen.add((rec['expression'], rec['reading']))
        c = builder.concept(rec)
        if c is not None:
            concepts.append(c)
    def set_levels(cs):
        for c in cs:
            c.level = jlpt.level_of(jlpt_index, c.ja, c.reading) if jlpt_index else None
            c.frequency = (frequency or {}).get(c.ja)

    set_levels(concepts)
    relations = concept_relations(wn, concepts, translator.words_for)
    found = len(concepts)
    relations = listed_antonyms(builder, records, concepts, relations, antonyms, rejected)
    set_levels(concepts[found:])
    linked = {a for a, _, _ in relations} | {b for _, _, b in relations}

    senses = EnglishSenses(wn, english_lines or translator.lines, translator.table, translator.words_for)
    words = english_words(wn, EN_WORDS)
    en_rows = english_relations(wn, words, senses)
    en_linked = {r[0] for r in en_rows} | {r[2] for r in en_rows}
    kept = [c for c in concepts if c.id in linked]
    english_joins(wn, kept, senses, set(words))
    concept_keys = {c.en for c in kept}
    # Pairs of the map's own words: a word that joins for the Chinese search alone is reached by its
    # Chinese, never through a kanji it shares.
    kanji_rows = kanji_relations(wn, kept)
    searched = search_only(builder, records, kept, reviewed, usual)
    set_levels(searched)
    kept.extend(searched)

    if os.path.exists(db_path):
        os.remove(db_path)
    db = sqlite3.connect(db_path)
    db.executescript('PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;' + SCHEMA)
    concept_rows = [(c.id, c.ja, c.reading, c.zh, c.en, c.pos, c.level,
                     levels.node_level(c.en, c.pos) if levels else None, c.category) for c in kept]
    db.executemany('INSERT INTO concepts(id, ja, reading, zh, en, pos, jlpt, cefr, category) '
                   'VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)', concept_rows)
    db.executemany('INSERT INTO relations(a, type, b) VALUES (?1, ?2, ?3)', relations)
    en_word_rows = []
    for w in words:
        if w not in en_linked:
            continue
        main = senses.main(w)
        pos = main.key[0] if main is not None else wn.pos_order(w)[0]
        # The Chinese of the word's own main sense, as its entry shows it first.
        zh = senses.chinese(w)[:ZH_WORDS]
        en_word_rows.append((w, '，'.join(zh), pos, levels.node_level(w, pos) if levels else None))
    db.executemany('INSERT INTO en_words(word, zh, pos, cefr) VALUES (?1, ?2, ?3, ?4)', en_word_rows)
    db.executemany('INSERT INTO en_relations(a, type, b, apos, bpos) VALUES (?1, ?2, ?3, ?4, ?5)', en_rows)
    db.executemany('INSERT INTO kanji_relations(a, b) VALUES (?1, ?2)', kanji_rows)
    db.execute("INSERT INTO meta(key, value) VALUES ('revision', ?1)", (revision,))
    db.commit()
    db.execute('VACUUM')
    db.close()
    kinds = {}
    for _, kind, _ in relations:
        kinds[kind] = kinds.get(kind, 0) + 1
    en_kinds = {}
    for _, kind, _, _, _ in en_rows:
        en_kinds[kind] = en_kinds.get(kind, 0) + 1
    degree = {}
    for a, _, b in relations:
        degree[a] = degree.get(a, 0) + 1
        degree[b] = degree.get(b, 0) + 1
    return {
        'concepts': len(kept),
        'english_only': sum(1 for r in en_word_rows if r[0] not in concept_keys),
        'en_words': len(en_word_rows),
        'relations': kinds,
        'en_relations': en_kinds,
        'search_only': len(searched),
        'three_or_more': sum(1 for c in kept if degree.get(c.id, 0) >= 3),
        'jlpt': sum(1 for r in concept_rows if r[6]),
        'cefr': sum(1 for r in concept_rows if r[7]),
        'en_cefr': sum(1 for r in en_word_rows if r[3]),
        'kanji_relations': len(kanji_rows),
    }
