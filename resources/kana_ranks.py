"""Frequencies of words usually written in kana, under their kana spelling.

EDICT files a word usually written in kana (uk) under its kanji spellings (出来る, 此の, 一寸), and the
lookup shows it under its kana spelling (できる, この, ちょっと). The Wikipedia list counts surface
forms, so it counts the kana spelling apart from the kanji one: できる ranks 86 where 出来る ranks
1,774, and この, ちょっと or とても rank where no kanji spelling does. kana_wikipedia_rows gives such a
kana spelling its own rank, filed under the kana spelling, which the entry shown in kana reads first.

A kana form counts for the word only where the list counts it as that word: UniDic, which cut the
list, counts a surface form whatever word it belongs to, and many kana forms are mostly pieces of
inflected words (あり of ある, おり of おる, つけ of つける), not the noun usually written in kana
that shares the reading (蟻, 檻, 付け). The analysers' dictionaries tell them apart: MeCab
dictionaries (IPADIC, the analyser's own, and NAIST-jdic) list every surface form with its analyses
and their word costs. A form counts when, in both dictionaries, its cheapest analysis is an
uninflected word or a dictionary form of the part of speech of a word usually written in kana read so,
and no inflected form of a verb or adjective comes near it in cost.

MecabLexicon reads a compiled MeCab dictionary (sys.dic): a header of ten 32-bit counts and the
charset name, the double-array trie of the surface forms (units of a signed base and an unsigned
check; a key's value holds the index of its first token and the number of its tokens), the token
array (16-byte tokens: left and right context id, part-of-speech id, word cost, feature offset,
compound offset) and the zero-terminated feature strings.

Python 3 standard library only.
"""

import bisect
import math
import struct

import japanese_meta
import readings
import spellings as spellings_module

_HEADER = struct.Struct('<10I')
_UNIT = struct.Struct('<iI')
_TOKEN = struct.Struct('<HHHhII')
_CHARSET = 32
# An inflected analysis of a verb or adjective within this much word cost of the form's cheapest
# analysis makes the form a likely piece of that inflected word (つけ of つける: 2,773 in IPADIC and
# 2,056 in NAIST-jdic above the noun つけ), so the list's count is not the word's.
INFLECTED_MARGIN = 3500
_UNINFLECTED = ('*', '基本形')
# The part of speech of an EDICT expression (exp), which may be any of the analysers'.
ANY_PART = '*'


class MecabLexicon:
    """The surface forms of a compiled MeCab dictionary and their analyses."""

    def __init__(self, path):
        try:
            with open(path, 'rb') as f:
                self._data = f.read()
        except OSError as e:
            raise japanese_meta.DictionaryError('cannot read %s: %s' % (path, e))
        data = self._data
        if len(data) < _HEADER.size + _CHARSET:
            raise japanese_meta.DictionaryError('%s is too short for a MeCab dictionary' % path)
        _, _, _, _, _, _, dsize, tsize, fsize, _ = _HEADER.unpack_from(data, 0)
        self._charset = data[_HEADER.size:_HEADER.size + _CHARSET].split(b'\0', 1)[0].decode(
            'ascii', errors='replace') or 'utf-8'
        self._trie = _HEADER.size + _CHARSET
        self._units = dsize // _UNIT.size
        self._tokens = self._trie + dsize
        self._features = self._tokens + tsize
        self._end = self._features + fsize
        if self._end > len(data):
            raise japanese_meta.DictionaryError('%s: the sizes in its header do not fit the file' % path)

    def _unit(self, i):
        if not 0 <= i < self._units:
            return None, None
        return _UNIT.unpack_from(self._data, self._trie + _UNIT.size * i)

    def _value(self, key):
        """The trie's value of the whole key, or None."""
        try:
            encoded = key.encode(self._charset)
        except UnicodeEncodeError:
            return None
        base, _ = self._unit(0)
        if base is None:
            return None
        for byte in encoded:
            position = base + byte + 1
            next_base, check = self._unit(position)
            if check != base & 0xffffffff:
                return None
            base = next_base
        value, check = self._unit(base)
        if check == base & 0xffffffff and value is not None and value < 0:
            return -value - 1
        return None

    def analyses(self, surface):
        """[(word cost, [feature fields])] of the surface form, cheapest first; [] for a form the
        dictionary does not list."""
        value = self._value(surface)
        if value is None:
            return []
        first, count = value >> 8, value & 0xff
        out = []
        for i in range(first, first + count):
            at = self._tokens + _TOKEN.size * i
            if at + _TOKEN.size > self._features:
                break
            _, _, _, cost, offset, _ = _TOKEN.unpack_from(self._data, at)
            start = self._features + offset
            end = self._data.find(b'\0', start, self._end)
            if end < 0:
                break
            out.append((cost, self._data[start:end].decode(self._charset, errors='replace').split(',')))
        out.sort(key=lambda a: a[0])
        return out


def counts_as(analyses, parts_of_speech):
    """Whether a surface form with these analyses (MecabLexicon.analyses) is, as the list counts it,
    a word of one of the analysers' parts of speech (parts_of_speech: 名詞, 副詞 …, 代名詞 for a
    pronoun, ANY_PART for an expression): its cheapest analysis is an uninflected word or a
    dictionary form of one of them, not a person's name (ジョン is John, not 煎) nor a pronoun for a
    word that is none (きみ is 君, not 黍), and no piece of a longer word (an inflected form of a verb
    or adjective, the stem of an adjective in ない: しょうが of しょうがない) lies within
    INFLECTED_MARGIN of it."""
    if not analyses:
        return False
    cheapest, fields = analyses[0]
    if len(fields) < 7 or fields[5] not in _UNINFLECTED or _is_piece(fields):
        return False
    if fields[0] not in parts_of_speech and ANY_PART not in parts_of_speech:
        return False
    if fields[2] == '人名' or (fields[1] == '代名詞' and '代名詞' not in parts_of_speech):
        return False
    return not any(_is_piece(f) and cost - cheapest < INFLECTED_MARGIN for cost, f in analyses[1:])


def _is_piece(fields):
    """Whether an analysis is a piece of a longer word: an inflected form of a verb or adjective, or
    the stem of an adjective in ない. The form of an adjective before ございます (こう of 濃い,
    とうとう of 尊い) is too rare in text to be one."""
    if len(fields) < 7:
        return False
    inflected = fields[5] not in _UNINFLECTED and fields[5] != '連用ゴザイ接続'
    return (inflected and fields[0] in ('動詞', '形容詞')) or fields[1] == 'ナイ形容詞語幹'


def parts_of_speech(rec):
    """The analysers' parts of speech of an EDICT record (readings.analyser_pos), with 代名詞 for a
    pronoun (pn), 副詞 for a noun used as an adverb (n-adv, n-t: これから is IPADIC's adverb), 名詞 for
    a word that takes する (vs: びっくり is IPADIC's noun of サ変接続) and ANY_PART for an expression
    (exp: それから is IPADIC's conjunction)."""
    tags = {t for tags, _ in rec['senses'] for t in tags}
    out = readings.analyser_pos(rec)
    for tag, part in (('pn', '代名詞'), ('n-adv', '副詞'), ('n-t', '副詞'), ('vs', '名詞'), ('exp', ANY_PART)):
        if tag in tags and part not in out:
            out.append(part)
    return out


def kana_spellings(records):
    """{kana spelling: the analysers' parts of speech of its words} of the words usually written in
    kana (EDICT's uk), by their reading (parts_of_speech)."""
    out = {}
    for rec in records:
        if japanese_meta.usually_kana(rec):
            parts = out.setdefault(rec['reading'], [])
            parts.extend(p for p in parts_of_speech(rec) if p not in parts)
    return out


def kana_wikipedia_rows(forms, records, lexicons):
    """Term-meta rows (japanese_meta.rank_row) for the ranks of Japanese Wikipedia's surface forms
    (forms, most frequent first, japanese_meta.dictionary_words of the list; the rank counts every
    form given) that are the kana spelling of a word
    usually written in kana (records: EDICT's) and that every one of lexicons (MecabLexicon, or
    anything with its analyses) counts as such a word (counts_as); a form that is a headword of its
    own has its rank already (japanese_meta.wikipedia_rows). The display is "維基百科 第 1,234 名".
    Fragments of inflected words get nothing."""
    spellings = kana_spellings(records)
    headwords = {rec['expression'] for rec in records}
    rows = []
    seen = set()
    for rank, form in enumerate(forms, 1):
        if form in seen or form not in spellings or form in headwords or japanese_meta.is_fragment(form):
            continue
        seen.add(form)
        if all(counts_as(lexicon.analyses(form), spellings[form]) for lexicon in lexicons):
            rows.append(japanese_meta.rank_row(form, form, rank, japanese_meta.WIKIPEDIA))
    return rows


# The length from which a katakana headword is the word the list counts, not a kanji word read alike
# written in katakana (judged: tests/judged/katakana_own_words.tsv).
OWN_KATAKANA = 4


def written_otherwise(forms, records, listed=None):
    """The forms of a list of surface forms (forms, most frequent first) written in kana that are
    mostly a common word usually written otherwise: the kana form reads (in hiragana or katakana)
    a word that EDICT marks common (P) and that is not written so, and neither is a common word of
    its own (a kana headword, or the kana spelling of a word usually written in kana, common by
    EDICT's marker or on the JLPT lists: listed(expression, reading), readings.ReadingOrder.listed)
    nor comes before that word's usual spelling in the list. So ねる "to parade" and 曲 read くせ (a
    segment of a noh play) are not ranked as the list counts ねる (寝る) and くせ (癖), nor is 強い
    read こわい as it counts こわい, which comes after 怖い; さっき "a moment ago", listed and well
    before 殺気, is. A kana headword that is a spelling of that very word (ヘビ of 蛇, the same senses:
    spellings.word_key) is the word, not another one, and stays; so does a katakana headword of
    OWN_KATAKANA kana or more (バイバイ, not 売買 read ばいばい; タンパク, not 淡泊), which text does not
    write for the kanji word, though shorter katakana often stands for one (アメ for 飴, アタリ for 当たり).
    Such a form counts as itself alone and lends the kanji word nothing."""
    rank = {}
    for i, form in enumerate(forms):
        rank.setdefault(form, i)
    own, others, common_words, spelled = set(), {}, {}, {}
    for rec in records:
        reading = japanese_meta.hiragana(rec['reading'])
        if rec['expression'] == rec['reading']:
            spelled.setdefault(rec['expression'], set()).add(spellings_module.word_key(rec))
        if rec['expression'] == rec['reading'] or japanese_meta.usually_kana(rec):
            if rec['common'] or (listed is not None and listed(rec['expression'], rec['reading'])):
                own.add(reading)
        elif rec['common']:
            others.setdefault(reading, []).append(rec['expression'])
            common_words.setdefault(reading, set()).add(spellings_module.word_key(rec))
    out = set()
    for form, at in rank.items():
        key = japanese_meta.hiragana(form)
        if key in others and (key not in own or any(rank.get(s, len(forms)) < at for s in others[key])) and \
                not spelled.get(form, set()) & common_words[key] and \
                not (form in spelled and len(form) >= OWN_KATAKANA and _in_katakana(form)):
            out.add(form)
    return out


def _in_katakana(text):
    return all('\u30a1' <= c <= '\u30fc' for c in text)


def _in_japanese(text):
    return all('\u3041' <= c <= '\u30fc' or '\u4e00' <= c <= '\u9fff' or c == '\u3005' for c in text)


def _in_kana(text):
    return all('\u3041' <= c <= '\u30fc' for c in text)


def judging(form, lexicons):
    """The analyses of a form by each of lexicons that has a say in how the list counts it: all of
    them, but for katakana only those that know the form. The list's tokeniser reads a run of
    katakana it does not know as one word, so a lexicon without the form (IPADIC has no サプリ,
    NAIST-jdic has it) says nothing against the word, and katakana that none knows (リツイート) is
    the word the list counts; the lexicons that know a form (ウソ, also read as 嘘) weigh it."""
    found = [lexicon.analyses(form) for lexicon in lexicons]
    if _in_katakana(form):
        return [analyses for analyses in found if analyses]
    return found


def too_short(form, common):
    """Whether a form of a list of web text is too short to be counted as a word that is not common
    (common: EDICT marks it P): one character or two katakana are as often a piece of a word the
    tokeniser does not know (ピカ of ピカチュウ, 厨 of 厨房 as slang) as a word of their own."""
    return not common and (len(form) == 1 or (len(form) == 2 and all('\u30a0' <= c <= '\u30ff' for c in form)))


# How many times higher than the written sources web text and subtitles must rank a word for their
# rank to stand beside the others: a word the newspaper and Wikipedia ranks put at 20,000 and
# wordfreq at 1,000 (ああ, だめ, ご飯), or at 15,800 and 9,500 (コップ), is met where readers meet
# words of speech, while one they put about where wordfreq does (日本, 言う) keeps its ranks alone.
SPEECH_FACTOR = 1.5


# How many times more often the list must count a form than the forms of a verb or adjective that
# the form could be an inflected piece of, for the form to count as the other word all the same:
# つもり is a noun "intention" some hundred times as often as the list counts つもる, to pile up,
# written in kana, whose continuative form it could be, while あり is rarer than ある and つけ about
# as common as つける.
PIECE_FACTOR = 10
_INFLECTING = ('動詞', '形容詞')


def inflected_counts(frequencies, lexicons):
    """{dictionary form: the summed frequency of the list's forms (frequencies: {form: frequency})
    that every one of lexicons reads only as inflected forms of that one verb or adjective}: なさい
    and なさっ count for なさる, 伺っ for 伺う; いじめ, as often the noun "bullying" as a form of いじめる,
    and 行っ, of 行く or 行う, count for none. Where the cheapest analysis of a form of two characters
    or more is an adjective's, one more than INFLECTED_MARGIN above it is no reading of the form: an
    adjective's stem said alone or its adverbial form (だる beside NAIST-jdic's far costlier noun だる,
    早く beside the noun) is the adjective, while a verb's continuative form is often a noun of its
    own (萌え, 憧れ), which the analysers cost far higher, and a single kanji (早, 強) as often a piece
    of a word the tokeniser did not know. A list of surface forms counts a verb or adjective in each
    of its forms apart; these are the rest of it."""
    out = {}
    for form, frequency in frequencies.items():
        base = None
        for lexicon in lexicons:
            analyses = lexicon.analyses(form)
            if len(form) > 1 and analyses and analyses[0][1][0] == '形容詞':
                analyses = [(cost, f) for cost, f in analyses if cost - analyses[0][0] < INFLECTED_MARGIN]
            if not analyses or any(len(f) < 7 or f[0] not in _INFLECTING or f[5] in _UNINFLECTED for _, f in analyses):
                base = None
                break
            bases = {f[6] for _, f in analyses}
            if len(bases) != 1 or (base is not None and bases != {base}):
                base = None
                break
            base = next(iter(bases))
        if base is not None and base != form:
            out[base] = out.get(base, 0.0) + frequency
    return out


def rank_of_frequency(frequency, centibels):
    """The rank a frequency takes in a list whose forms have these centibels (sorted, most frequent
    first): one more than the number of forms the list counts more often."""
    return 1 + bisect.bisect_left(centibels, -100 * math.log10(frequency) - 1e-6)


def wordfreq_rows(forms, records, first_readings, lexicons, ranked, listed=None, not_words=(), centibels=None,
                  dictionary=None, expressions=None):
    """Term-meta rows (japanese_meta.rank_row) for the ranks of wordfreq's Japanese list (forms, most
    frequent first; the rank counts the forms that are dictionary words, japanese_meta.dictionary_forms,
    or every form without them) for the words that the other sources rank nowhere or
    far below it: ranked maps the (expression, reading) pairs that have a frequency already to their
    best rank, and a word keeps that alone unless wordfreq ranks it SPEECH_FACTOR times as high. The
    list counts IPADIC's surface forms of subtitles, web text and social media, so it reaches the
    words of speech that the newspaper and Wikipedia ranks miss or put low (どうぞ, もしもし, あそこ;
    ああ, だめ, ご飯). A form counts as an EDICT headword ({headword: its most common reading}, as
    japanese_meta.wikipedia_rows takes them), on that reading, or as the kana spelling of words
    usually written in kana (records: EDICT's), on itself; the ranks the entry a text shows for it
    has already count (a kana spelling's are those of itself and of the spellings of its words read
    so); every one of lexicons must count the form as one of those words (counts_as), so a piece of
    an inflected word (あり of ある, 見 of 見る)
    gets nothing; nor does a kana form that is mostly a common word written otherwise (written_otherwise,
    with listed), a form too short to tell from a piece of an unknown word (too_short), or a form
    judged to be counted mostly as something its EDICT word is not (not_words,
    japanese_meta.read_not_words). The display is "字幕與網路 第 1,234 名".

    With the list's frequencies (centibels: {form: centibels}, japanese_meta.read_wordfreq_steps), a
    word is counted whole, as readers meet it, rather than by one surface form: a verb or adjective
    with the forms that are only its inflections (inflected_counts: なさる with なさい), a word with
    the list's other spellings of it (spellings.spelling_groups: ぶどう with 葡萄) and with its reading
    written in kana where no other word reads so (ごちそう with ご馳走), and its rank is the one that
    sum takes in the list; and a form that could be an inflected piece of a verb or
    adjective still counts as its word where the list counts it PIECE_FACTOR times as often as that
    verb's or adjective's forms (つもり, not つもる). An expression the tokeniser cuts into pieces is
    counted by the piece that stands for it, as a judged table names it (expressions: {the form the
    entry shows: [the list's forms that count it]}, japanese_meta.read_expression_pieces: しょうがない
    by しょうが, the stem the tokeniser cuts off; もしかしたら by もしか), and ranks where that count
    takes it in the list."""
    spellings = kana_spellings(records)
    otherwise = written_otherwise(forms, records, listed)
    parts, read_as, common, common_kana = {}, {}, set(), set()
    for rec in records:
        found = parts.setdefault((rec['expression'], rec['reading']), [])
        found.extend(p for p in parts_of_speech(rec) if p not in found)
        if rec['common']:
            common.add((rec['expression'], rec['reading']))
        if japanese_meta.usually_kana(rec):
            read_as.setdefault(rec['reading'], set()).add(rec['expression'])
            if rec['common']:
                common_kana.add(rec['reading'])
    best_of_form = {}
    for (expression, _), value in ranked.items():
        best_of_form[expression] = min(best_of_form.get(expression, value), value)
    frequencies = {}
    if centibels is not None:
        for form in forms:
            if form in centibels and form not in frequencies:
                frequencies[form] = 10 ** (-centibels[form] / 100)
    inflected = inflected_counts(frequencies, lexicons)

    def lemma(form):
        return frequencies.get(form, 0.0) + inflected.get(form, 0.0)

    def rare_pieces_left_out(form, analyses):
        # The inflected analyses of verbs and adjectives the list counts far less often than the form.
        if form not in frequencies:
            return analyses
        # Only a form of a godan verb: the stem of an ichidan verb is most of its uses (覚え of 覚えて,
        # 覚えた, 覚えない), so the rest of its forms say nothing of how often the list counts it.
        return [(cost, f) for cost, f in analyses
                if not (_is_piece(f) and len(f) >= 7 and f[4].startswith('五段')
                        and PIECE_FACTOR * lemma(f[6]) < frequencies[form])]

    accepted = {}  # form: (rank, reading)
    seen = set()
    # Only the list's words count toward a rank; the rest of its forms still count inside the words
    # they are forms of (言っ in 言う).
    for rank, form in enumerate(forms if dictionary is None else japanese_meta.dictionary_words(forms, dictionary), 1):
        if form in seen or japanese_meta.is_fragment(form) or form in otherwise or form in not_words:
            continue
        seen.add(form)
        if form in first_readings:
            reading = first_readings[form]
            words = list(parts.get((form, reading), ()))
        elif form in spellings:
            reading = form
            words = []
        else:
            continue
        words += [p for p in spellings.get(form, ()) if p not in words]
        if too_short(form, (form, reading) in common or form in common_kana):
            continue
        if all(counts_as(rare_pieces_left_out(form, analyses), words) for analyses in judging(form, lexicons)):
            accepted[form] = (rank, reading)

    # The expressions the list counts by a piece of them, which it holds as its own form or not at all.
    pieces = {form: [p for p in counted if p in frequencies] for form, counted in (expressions or {}).items()}
    for form, counted in pieces.items():
        if not counted or form in not_words or (form not in first_readings and form not in spellings):
            continue
        accepted.setdefault(form, (len(forms) + 1, first_readings.get(form, form)))

    def piece_count(form):
        return sum(frequencies[p] for p in pieces.get(form, ()) if form in accepted)

    whole = {form: lemma(form) + piece_count(form) for form in accepted}
    if frequencies:
        groups = spellings_of_words(records)
        # A kana spelling of several words (ガン: gun, cancer, wild goose) counts for none of them.
        words_of_spelling = {}
        for key, (members, _) in groups.items():
            for e, _ in members:
                words_of_spelling.setdefault(e, set()).add(key)
        totals = {}
        for key, (members, kana) in groups.items():
            counted = {e for e, r in members if e in accepted and accepted[e][1] == r and
                       (len(words_of_spelling[e]) == 1 or not _in_kana(e))}
            if kana in accepted and accepted[kana][1] == kana:
                counted.add(kana)
            totals[key] = sum(whole[e] for e in counted)
        # A kana form that only one word is read as, in hiragana or katakana, written so in the text
        # (ごちそう for ご馳走, にぎやか for 賑やか), is that word too, where the analysers read it as the
        # word; not a form of two kana, as often a piece of something else (ける is seldom 蹴る, もさ
        # seldom 猛者), nor ガン, read as 癌 and as 雁.
        words_of_reading, word_parts, common_words, kana_only = {}, {}, set(), set()
        for rec in records:
            key = spellings_module.word_key(rec)
            words_of_reading.setdefault(japanese_meta.hiragana(rec['reading']), set()).add(key)
            found = word_parts.setdefault(key, [])
            found.extend(p for p in parts_of_speech(rec) if p not in found)
            if rec['common']:
                common_words.add(key)
        for form in frequencies:
            if form in accepted or form in first_readings or form in spellings or form in not_words or \
                    len(form) < 3 or japanese_meta.is_fragment(form) or \
                    len(words_of_reading.get(japanese_meta.hiragana(form), ())) != 1:
                continue
            (key,) = words_of_reading[japanese_meta.hiragana(form)]
            if key in totals and not too_short(form, key in common_words) and all(
                    counts_as(rare_pieces_left_out(form, lexicon.analyses(form)), word_parts[key]) for lexicon in lexicons):
                if not totals[key]:
                    kana_only.add(key)
                totals[key] += lemma(form)
        # A word the list counts only in kana (おかえり: the tokeniser cuts お帰り into お, 帰り) ranks by
        # that count under its first spelling the entry shows.
        for key in kana_only:
            members, _ = groups[key]
            form, reading = members[0]
            if key in common_words and _in_japanese(form) and form not in accepted and \
                    first_readings.get(form) == reading and form not in not_words:
                accepted[form] = (len(forms) + 1, reading)
                whole[form] = 0.0
        of_pair = {}
        for key, (members, kana) in groups.items():
            for pair in members:
                of_pair.setdefault(pair, []).append(key)
            if kana is not None:
                of_pair.setdefault((kana, kana), []).append(key)
        for form, (_, reading) in accepted.items():
            whole[form] = max([whole[form]] + [totals[k] for k in of_pair.get((form, reading), ())])
        steps = sorted(centibels[f] for f in frequencies if dictionary is None or f in dictionary)

    rows = []
    for form, (rank, reading) in accepted.items():
        if frequencies and whole[form] > frequencies.get(form, 0.0) * (1 + 1e-9):
            rank = min(rank, rank_of_frequency(whole[form], steps))
        others = [best_of_form[form]] if form in best_of_form else []
        others += [ranked[(e, form)] for e in read_as.get(form, ()) if (e, form) in ranked]
        if any(other <= SPEECH_FACTOR * rank for other in others):
            continue
        rows.append(japanese_meta.rank_row(form, reading, rank, japanese_meta.WORDFREQ))
    return rows


def spellings_of_words(records):
    """{word key: ([(expression, reading)] of the word's spellings, its kana spelling or None)} of
    the EDICT words (spellings.spelling_groups). A word has a kana spelling when it is usually
    written in kana and is the only such word of that reading, in hiragana or katakana, that the
    kana form can stand for: not a headword of its own (かも, the particle, not 鴨 "duck"), nor shared
    with another word usually written in kana (ある of 在る and 或る)."""
    kana, words_of_kana, headwords = {}, {}, set()
    for rec in records:
        if rec['expression'] == rec['reading']:
            headwords.add(rec['expression'])
        if japanese_meta.usually_kana(rec):
            key = spellings_module.word_key(rec)
            kana[key] = rec['reading']
            words_of_kana.setdefault(japanese_meta.hiragana(rec['reading']), set()).add(key)

    def own_kana(key):
        # Kana in hiragana or katakana count as one spelling: ガン is 癌's and 雁's, ボタン 牡丹's and 釦's.
        return len(words_of_kana[japanese_meta.hiragana(kana[key])]) == 1 and kana[key] not in headwords

    return {key: (members, kana[key] if key in kana and own_kana(key) else None)
            for key, members in spellings_module.spelling_groups(records).items()}
