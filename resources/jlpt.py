"""JLPT levels of Japanese words: jlpt.db, and the level of a word as the engine reads it.

The source is the vocabulary lists N5 to N1 vendored under data/jlpt (open-anki-jlpt-decks, MIT,
after Jonathan Waller's JLPT Resources, CC BY 4.0): one row per word with its level, its written
forms, its readings and an English meaning. The lists are hand-made, so a row is cleaned before use:
notes in parentheses ("こす (みずを～)") and the marks of prefixes and suffixes ("～界") go,
"; " separates several written forms or readings ("足; 脚", "いく; ゆく"), and a form is kept with
a reading only when EDICT has that pair, so a damaged row ("堅; 硬; 固い") cannot give a level to an
unrelated word. A word the list writes in kana that EDICT files under a kanji form usually written
in kana (あそこ: 彼処 (uk)) is also listed under that form, when the list's meaning shares an English
word with EDICT's glosses of it; that is the form the dictionary entries carry. Every listed word
usually written in kana keeps its level under its kana spelling as well, the headword a text in
kana shows it under (ちょっと, たくさん, やっぱり). A row EDICT writes otherwise (けがする, りっぱ, 真中) is
matched to EDICT's spelling through its reading and meaning, and the other spellings EDICT gives a
listed word (終わる for 終る, ご飯 for 御飯) take its level (word_levels).

jlpt.db holds the table jlpt(expression, reading, level): one row per written form and level, the
readings of that level joined by "; ", the levels "N5" to "N1". level_of gives a word's level from
those rows exactly as the engine does.

Python 3 standard library only.
"""

import os
import re
import sqlite3

import chinese
import japanese_meta
from spellings import spelling_groups, word_key

LEVELS = ('N5', 'N4', 'N3', 'N2', 'N1')
VOCABULARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'data', 'jlpt', 'vocabulary.tsv')

SCHEMA = """
CREATE TABLE jlpt (
  expression TEXT NOT NULL,
  reading TEXT NOT NULL,
  level TEXT NOT NULL
);
CREATE INDEX jlpt_expression ON jlpt(expression);
"""

_NOTE = re.compile(r'\s*[(（][^()（）]*[)）]')
_MARKS = re.compile('[～〜~]')


class VocabularyError(Exception):
    pass


def read_vocabulary(path=VOCABULARY):
    """[(level, expression, reading, meaning)] of the vendored lists, in file order."""
    try:
        with open(path, encoding='utf-8') as f:
            lines = f.read().split('\n')
    except OSError as e:
        raise VocabularyError('cannot read the JLPT vocabulary %s: %s' % (path, e))
    rows = []
    for number, line in enumerate(lines, 1):
        if not line or line.startswith('#'):
            continue
        fields = line.split('\t')
        if len(fields) != 4 or fields[0] not in LEVELS:
            raise VocabularyError('%s:%d: not a row "level, expression, reading, meaning"' % (path, number))
        rows.append(tuple(fields))
    return rows


def is_kana(text):
    return bool(text) and all('\u3041' <= c <= '\u309f' or '\u30a0' <= c <= '\u30ff' for c in text)


def pieces(field):
    """The written forms or readings of one field: notes and ～ marks removed, split at ';'."""
    text = _MARKS.sub('', _NOTE.sub('', field))
    out = []
    for p in text.split(';'):
        p = p.strip()
        if p and p not in out:
            out.append(p)
    return out


def _glosses(rec):
    return ' '.join(g for _, glosses in rec['senses'] for g in glosses)


def meaning_words(text):
    """The words a meaning is compared by: its content words, or all its words when it has only
    small ones ("this" for この)."""
    return chinese.content_words(text) or set(re.findall(r"[a-z]+", text.lower()))


# Endings the lists write after a word that EDICT files without them: a noun that takes する written
# as a verb ("けがする", "運動" read うんどうする) and an adjective written with its な (生意気な), each
# with the EDICT part-of-speech codes its word must carry.
_ENDINGS = (('する', ('vs',)), ('な', ('adj-na',)))


def _stems(text):
    """[(text, None)] and, when it ends in one of _ENDINGS, [(its stem, the codes the stem's word
    must carry)]."""
    out = [(text, None)]
    for ending, codes in _ENDINGS:
        if len(text) > len(ending) and text.endswith(ending):
            out.append((text[:-len(ending)], codes))
    return out


def _carries(rec, codes):
    return codes is None or any(t.startswith(c) for tags, _ in rec['senses'] for t in tags for c in codes)


def _shares_meaning(rec, words):
    return bool(words & set(re.findall(r"[a-z]+", _glosses(rec).lower())))


def word_levels(vocabulary, records, spellings=True):
    """{(expression, reading): level} for the words of the lists that EDICT has, and the number of
    list rows none of whose forms EDICT has. A word listed at two levels, under its own form or
    through a kana spelling, keeps the easier one. A listed word that EDICT marks as usually written
    in kana has its level under its kana spelling too ((ちょっと, ちょっと) beside (一寸, ちょっと)):
    a text in kana shows that word under its kana spelling, and the level goes by the headword
    shown.

    A row none of whose forms and readings EDICT has as they stand is matched to EDICT's spelling of
    its word: without the list's する or な (けがする: 怪我, 生意気な: 生意気, each only to a word that
    takes it), and, for a form in kana or a form EDICT lacks, to the words of its reading whose
    glosses share a word of the list's meaning (りっぱ: 立派, 真中: 真ん中); a form in kana whose
    reading is a single word of EDICT needs no shared word (しょうがない: 仕様がない).
    With spellings, every spelling EDICT gives a listed word (spelling_groups: 終わる and 終る, 御飯
    and ご飯) that the lists do not name takes the easiest level of its named spellings."""
    pairs = {(r['expression'], r['reading']) for r in records}
    usually_kana, by_reading = {}, {}
    for r in records:
        by_reading.setdefault(r['reading'], []).append(r)
        if japanese_meta.usually_kana(r):
            usually_kana.setdefault(r['reading'], []).append(r)
    levels = {}   # the pairs the lists name
    matched = {}  # the pairs their rows are matched to (_variant_levels)
    dropped = 0

    def easier(table, key, level):
        if key not in table or LEVELS.index(level) < LEVELS.index(table[key]):
            table[key] = level

    def keep(key, level):
        easier(levels, key, level)

    for level, expression, reading, meaning in vocabulary:
        forms = pieces(expression)
        readings = pieces(reading) or [f for f in forms if is_kana(f)]
        kept = False
        for form in forms:
            for r in readings:
                if (form, r) in pairs:
                    keep((form, r), level)
                    kept = True
            if not is_kana(form):
                continue
            words = meaning_words(meaning)
            # A reading that is a single word of EDICT is that word, whatever the list's meaning says
            # of it (しょうがない "It is not worth ~": 仕様がない "cannot be helped"; こうして "like
            # this": 斯うして "thus"), where たて (縦 or 立て) needs the meaning.
            one = len({word_key(rec) for rec in by_reading.get(form, ())}) == 1
            for rec in usually_kana.get(form, ()):
                if one or _shares_meaning(rec, words):
                    keep((rec['expression'], form), level)
                    kept = True
        if not kept:
            kept = _variant_levels(forms, readings, meaning, pairs, by_reading,
                                   lambda key, level=level: easier(matched, key, level))
        dropped += not kept
    # A level reaches a written form the lists do not name only where the form is this word in all
    # its readings, or in its only common one (縦 たて, not じゅう): the engine gives a reading the
    # lists do not name its form's easiest level, so 黒人, a spelling of 玄人 (くろうと) but mostly
    # こくじん, or 経 (たて, but けい and きょう) get none. A word usually written in kana still has
    # its level under its kana spelling.
    meanings, common = {}, {}
    for r in records:
        meanings.setdefault(r['expression'], set()).add(word_key(r)[1])
        if r['common']:
            common.setdefault(r['expression'], set()).add(r['reading'])

    def one_word(pair):
        return len(meanings.get(pair[0], ())) == 1 or common.get(pair[0]) == {pair[1]}

    # A spelling the lists name keeps its level (降りる N5 beside 下りる N4); the others take the
    # easiest level of their word (終わる that of 終る, not that of the row ～おわる matched to it).
    named = dict(levels)
    for key, level in matched.items():
        if key not in named and one_word(key):
            keep(key, level)
        elif any(rec['expression'] == key[0] for rec in usually_kana.get(key[1], ())):
            keep((key[1], key[1]), level)
    if spellings:
        for group in spelling_groups(records).values():
            found = [levels[pair] for pair in group if pair in levels]
            if found:
                easiest = min(found, key=LEVELS.index)
                for pair in group:
                    if pair not in named and one_word(pair):
                        levels[pair] = easiest
    for (expression, reading), level in list(levels.items()):
        if any(rec['expression'] == expression for rec in usually_kana.get(reading, ())):
            keep((reading, reading), level)
    return levels, dropped


def _variant_levels(forms, readings, meaning, pairs, by_reading, keep):
    """Matches a list row that EDICT writes otherwise to EDICT's pairs (word_levels), handing each to
    keep(pair); whether any was found."""
    kept = False
    words = meaning_words(meaning)
    for form in forms:
        for stem, codes in _stems(form):
            for r in [stem] if is_kana(stem) else readings:
                for reading, reading_codes in _stems(r):
                    need = codes or reading_codes
                    records = by_reading.get(reading, ())
                    if (stem, reading) in pairs:
                        found = [rec for rec in records if rec['expression'] == stem and _carries(rec, need)]
                    elif is_kana(stem) or stem == form:
                        found = [rec for rec in records if _carries(rec, need) and _shares_meaning(rec, words)]
                    else:
                        found = []
                    for rec in found:
                        keep((rec['expression'], rec['reading']))
                        kept = True
    return kept


def table_rows(levels):
    """The rows of the jlpt table: (expression, readings joined by "; ", level), by expression and
    then from the easiest level."""
    grouped = {}
    for (expression, reading), level in levels.items():
        grouped.setdefault((expression, level), []).append(reading)
    return [(expression, '; '.join(sorted(readings)), level)
            for (expression, level), readings in sorted(grouped.items(),
                                                        key=lambda t: (t[0][0], LEVELS.index(t[0][1])))]


def write_db(path, rows):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.executescript('PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;' + SCHEMA)
    db.executemany('INSERT INTO jlpt(expression, reading, level) VALUES (?1, ?2, ?3)', rows)
    db.commit()
    db.execute('VACUUM')
    db.close()


def index_rows(rows):
    """{expression: [(readings, level)]} in row order, for level_of."""
    out = {}
    for expression, readings, level in rows:
        out.setdefault(expression, []).append((readings, level))
    return out


def level_of(index, expression, reading):
    """A word's level as the engine reads jlpt.db: the first row of the expression whose readings
    include the reading exactly; failing that (or with no reading), the row whose level has the
    greatest second character (the easiest), the later row on a tie; None without rows."""
    rows = index.get(expression)
    if not rows:
        return None
    if reading:
        for readings, level in rows:
            if reading in readings.split('; '):
                return level
    best = None
    for _, level in rows:
        if best is None or (level[1:2] or '\0') >= (best[1:2] or '\0'):
            best = level
    return best
