"""EDICT and ENAMDICT, the EDRDG's Japanese-English and Japanese-name dictionary files (Debian
packages edict and enamdict), as the rows of Yomitan archives.

Both files share one line layout, 'KANJI [KANA] /field/field/.../', in EUC-JP: the fields are glosses,
opened by parenthesised markers (part of speech, field, register) and sense numbers. parse_edict_line
reads one line into a record {expression, reading, common, senses: [[tags, glosses]]}; the markers
become tags with Traditional Chinese names and notes (tags_zh), the part-of-speech markers also the
inflection rules of the Yomitan term format. build_edict_rows and build_enamdict_rows give the term
and tag rows of the two archives; a Japanese word with a Chinese meaning gets it as a first definition
of its own, tagged 中文.

Python 3 standard library only.
"""

import re

import japanese_meta
import readings
import tags_zh

EDICT_DIR = '/usr/share/edict'

EDRDG_URL = 'https://www.edrdg.org/'
EDRDG_LICENCE_URL = 'https://www.edrdg.org/edrdg/licence.html'
EDRDG_AUTHOR = 'Electronic Dictionary Research and Development Group (EDRDG), Monash University'
EDRDG_ATTRIBUTION = ('This publication has included material from the %s dictionary file of the '
                     'Electronic Dictionary Research and Development Group (EDRDG), used in '
                     'conformance with the Group\'s licence (Creative Commons Attribution-ShareAlike). '
                     + EDRDG_LICENCE_URL)


class EdictError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Tags

def _tag(name, category, notes, order=0, score=0):
    """A tag bank row: [name, category, order, notes, score]."""
    return (name, category, order, notes, score)


def edict_tags():
    """The tags of the EDICT archive: EDICT code -> tag bank row (Chinese name, category, order,
    Chinese notes naming the code, score). The codes are what the EDICT file writes; the archive's
    terms refer to the Chinese names."""
    tags = {}
    for table, category, order, score in [(tags_zh.MISC, 'misc', 0, 0), (tags_zh.FIELD, 'field', 0, 0),
                                          (tags_zh.DIALECT, 'dialect', 0, 0), (tags_zh.ARCHAIC, 'archaism', 4, -4),
                                          (tags_zh.HEADWORD, 'expression', 2, 0),
                                          (tags_zh.POS, 'partOfSpeech', -3, 0)]:
        for code, (name, notes) in table.items():
            tags[code] = _tag(name, category, tags_zh.notes_with_code(notes, code, 'EDICT'), order, score)
    name, notes = tags_zh.POPULAR
    tags['P'] = _tag(name, 'popular', notes, -10, 10)
    return tags


def enamdict_tags():
    return {code: _tag(name, 'name', tags_zh.notes_with_code(notes, code, 'ENAMDICT'))
            for code, (name, notes) in tags_zh.NAME_TYPES.items()}


def tag_names(known, codes):
    """The archive's tag field for a list of codes: their Chinese names, space-separated."""
    return ' '.join(known[c][0] for c in codes)


# ---------------------------------------------------------------------------------------------
# Inflection rules

def rule_of(pos):
    """The deinflection rule class of one part-of-speech marker, or None.

    The rule names are those of the Yomitan term format: v1, v5, vs, vk, adj-i (and vz). Verbs of
    the zuru class also carry vs: the analyser files them under the suru conjugation."""
    if pos in ('v1', 'v1-s'):
        return ('v1',)
    if pos.startswith('v5'):
        return ('v5',)
    if pos in ('vs', 'vs-s', 'vs-i'):
        return ('vs',)
    if pos == 'vz':
        return ('vz', 'vs')
    if pos == 'vk':
        return ('vk',)
    if pos in ('adj-i', 'adj-ix'):
        return ('adj-i',)
    return None


def rules_of(tags):
    out = []
    for t in tags:
        r = rule_of(t)
        if r:
            for name in r:
                if name not in out:
                    out.append(name)
    return out


# ---------------------------------------------------------------------------------------------
# EDICT-format parsing (EDICT and ENAMDICT share the line layout)

def _leading_tags(field, known_tags):
    """Reads the parenthesised groups that open a gloss field: '(v5k-s,vi) (1) to go'. Returns
    (tags, sense number seen, position of the gloss text). Reading stops at the first group
    that is neither a sense number nor made only of known tags, such as '(in a direction) ...'."""
    tags = []
    numbered = False
    pos = 0
    n = len(field)
    while pos < n and field[pos] == '(':
        close = field.find(')', pos)
        if close < 0:
            break
        inner = field[pos + 1:close]
        if '(' in inner:
            break
        if inner.isdigit():
            numbered = True
        else:
            parts = inner.split(',')
            if not all(p in known_tags for p in parts):
                break
            tags.extend(parts)
        pos = close + 1
        while pos < n and field[pos] == ' ':
            pos += 1
    return tags, numbered, pos


def parse_edict_line(line, known_tags):
    """Parses one line 'KANJI [KANA] /field/field/.../' into a record, or None for a line that is
    not an entry. Senses are split at the '(n)' sense numbers; the tags in the parenthesised
    groups that open a field belong to the sense that field opens."""
    sep = line.find(' /')
    if sep <= 0 or not line.endswith('/'):
        return None
    head = line[:sep]
    fields = line[sep + 2:-1].split('/')
    bracket = head.find(' [')
    if bracket > 0 and head.endswith(']'):
        expression, reading = head[:bracket], head[bracket + 2:-1]
    else:
        expression = reading = head.strip()
    if not expression or not reading:
        return None
    common = False
    senses = []  # list of [tags, glosses]
    for field in fields:
        if field == '(P)':
            common = True
            continue
        if field[:1] == '(':
            tags, numbered, pos = _leading_tags(field, known_tags)
            text = field[pos:].strip()
        else:
            tags, numbered, text = [], False, field.strip()
        if not senses or (numbered and senses[-1][1]):
            senses.append([tags, []])
        else:
            # Tags before the sense number, or inside an unnumbered sense, describe this sense.
            senses[-1][0].extend(tags)
        if text:
            senses[-1][1].append(text)
    senses = [s for s in senses if s[1]]
    if not senses:
        return None
    return {'expression': expression, 'reading': reading, 'common': common, 'senses': senses}


def unique(items):
    out = []
    for i in items:
        if i not in out:
            out.append(i)
    return out


def entry_glossary(senses, known):
    """One glossary string per sense: its glosses joined with '; '. A later sense whose tags
    differ from the first sense's starts with their Chinese names in parentheses, e.g.
    '(助動詞) ...'."""
    first = set(senses[0][0])
    out = []
    for i, (tags, glosses) in enumerate(senses):
        text = language_notes('; '.join(glosses))
        extra = [t for t in unique(tags) if t not in first] if i else []
        if extra:
            text = '(%s) %s' % ('、'.join(known[t][0] for t in extra), text)
        out.append(text)
    return out


_SOURCE_GROUP = re.compile(r' ?\((?:wasei|[a-z]{2,3}):')


def language_notes(text):
    """A gloss with the source-language notes of EDICT written in Chinese: "mahjong (chi:)" ->
    "mahjong（源自漢語）", "(ger: Arbeit)" -> "（源自德語 Arbeit）", "(por: espada, spa: espada)" ->
    "（源自葡萄牙語 espada、西班牙語 espada）", "(wasei: one-day)" -> "（和製英語 one-day）". A
    parenthesised group is read so only when each of its parts names a known language (or wasei)."""
    out = []
    pos = 0
    for m in _SOURCE_GROUP.finditer(text):
        if m.start() < pos:
            continue
        start = m.start() + (1 if text[m.start()] == ' ' else 0)
        end = _closing(text, start)
        if end < 0:
            continue
        note = _source_note(text[start + 1:end])
        if note is None:
            continue
        out.append(text[pos:m.start()])
        out.append('（%s）' % note)
        pos = end + 1
    out.append(text[pos:])
    return ''.join(out)


def _closing(text, start):
    """The position of the parenthesis closing the one at start, or -1."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == '(':
            depth += 1
        elif text[i] == ')':
            depth -= 1
            if depth == 0:
                return i
    return -1


def _source_note(inner):
    """The Chinese of a group's inside "ger: Arbeit" or "dan:, nor:", or None when a part names no
    known language."""
    parts = []
    wasei = []
    for part in re.split(r', (?=[a-z]{2,5}:)', inner):
        code, sep, word = part.partition(':')
        word = word.strip()
        if not sep:
            return None
        if code == 'wasei':
            wasei.append(word)
        elif code in tags_zh.LANGUAGES:
            parts.append(('%s %s' % (tags_zh.LANGUAGES[code], word)) if word else tags_zh.LANGUAGES[code])
        else:
            return None
    notes = []
    if parts:
        notes.append('源自' + '、'.join(parts))
    if wasei:
        notes.append(' '.join([tags_zh.WASEI] + ['、'.join(w for w in wasei if w)]).strip())
    return '；'.join(notes)


def read_euc(path):
    try:
        with open(path, 'rb') as f:
            data = f.read()
    except OSError as e:
        raise EdictError('cannot read %s: %s (install the package with scripts/setup)' % (path, e))
    return data.decode('euc_jp', errors='replace')


def edict_header(text):
    """The first line of an EDICT-format file carries the copyright and creation date."""
    first = text.split('\n', 1)[0]
    m = re.search(r'Created: (\d{4}-\d{2}-\d{2})', first)
    return m.group(1) if m else ''


def edict_records(text, known=None):
    """The entries of an EDICT-format file: [(line number, record)] (the header line skipped)."""
    known = known if known is not None else edict_tags()
    out = []
    for number, line in enumerate(text.split('\n')):
        if number == 0:
            continue  # header line
        rec = parse_edict_line(line.rstrip('\r'), known)
        if rec is not None:
            out.append((number, rec))
    return out


def edict_term(rec, k):
    """The rules and score of an EDICT record whose reading is the k-th most common of its headword
    (readings.ReadingOrder, 0 for the most common): common words rank first, then the more common
    reading, and records whose every sense is rare or obsolete last."""
    rules = rules_of(unique(t for s in rec['senses'] for t in s[0]))
    return ' '.join(rules), (100 if rec['common'] else 0) - min(k, 99) - (200 if readings.rare(rec) else 0)


CHINESE_TAG = _tag('中文', 'dictionary', '中文意思：常用詞由人工逐一撰寫校對（台灣用語）；其餘為 CC-CEDICT 裡寫法相同、'
                  '第一個意思也相同的中文詞。', -5, 0)


def first_common(records, key):
    """{key(record): index of its first common record, else of its first record} over records."""
    first = {}
    common = set()
    for i, rec in enumerate(records):
        k = key(rec)
        if k not in first or (rec['common'] and k not in common):
            first[k] = i
            if rec['common']:
                common.add(k)
    return first


def shown_lines(records):
    """{(expression, reading): index of the record its entry shows first}: a headword and reading on
    several lines (バス "bath", バス "bus") show the common line first, else the first line."""
    return first_common(records, lambda rec: (rec['expression'], rec['reading']))


def chinese_meaning_lines(records, meanings):
    """{line number: Chinese meaning} of the EDICT records that get one (meanings: {(expression,
    reading): Chinese meaning}, japanese_chinese.chinese_meanings): the line each headword and
    reading shows first, so that the Chinese stands above the sense it translates and a second line
    of the same word does not repeat it."""
    shown = shown_lines([rec for _, rec in records])
    return {records[i][0]: meanings[key] for key, i in shown.items() if key in meanings}


# The markers of a reading that is not the usual kana of its word: old (南瓜 read なんか), irregular,
# rare or for searching only. A word usually written in kana is not shown in such a reading.
UNUSUAL_KANA = ('ok', 'ik', 'rk', 'sk')


def chinese_tags(rec, known):
    """The tag field of a record's Chinese row: 中文, and the marker of a word usually written in kana
    when the record has it on a reading that is the word's usual kana (not UNUSUAL_KANA), which the
    lookup reads to show the word in kana (一寸 read ちょっと shows as ちょっと): the Chinese then
    stands in the kana word's entry with the English, not apart."""
    tags = [CHINESE_TAG[0]]
    first = rec['senses'][0][0]
    if 'uk' in first and not any(t in first for t in UNUSUAL_KANA):
        tags.append(known['uk'][0])
    return ' '.join(tags)


def is_chinese_row(row):
    """Whether a term row of the EDICT archive is a Chinese meaning (its first tag is 中文)."""
    return row[2].split(' ', 1)[0] == CHINESE_TAG[0]


def build_edict_rows(text, order, meanings=None):
    """The term and tag rows of the EDICT archive, scored by the order of each headword's readings
    (a readings.ReadingOrder). A record with a Chinese meaning (meanings as for
    chinese_meaning_lines) gets a row of its own just before its English one: the Chinese word,
    tagged 中文 (and 常寫假名 for a word usually written in kana, chinese_tags), with the same rules and
    score, so the entry shows it first and nothing else moves.

    The rows come the most common pair first (ReadingOrder.place; EDICT's order among equals): the
    lookup keeps the order of the rows among entries and definitions its ranking cannot tell apart,
    so homophones of other headwords equal in score (来る and 繰る, 在る and 或) come in the order a
    reader meets them."""
    known = edict_tags()
    rows = []
    used = set()
    records = edict_records(text, known)
    chinese_lines = chinese_meaning_lines(records, meanings or {})
    last = len(records)

    def place(numbered):
        found = order.place(numbered[1]['expression'], numbered[1]['reading'])
        return last if found is None else found

    for number, rec in sorted(records, key=place):
        senses = rec['senses']
        def_tags = unique(senses[0][0])
        used.update(t for s in senses for t in s[0])
        rules, score = edict_term(rec, order.rank(rec['expression'], rec['reading']))
        # EDICT leaves some everyday words written in kana unmarked (先 read さっき, "a moment ago"):
        # those the JLPT lists name get the definition tag of common words, which the lookup ranks
        # by, so that a text in kana finds them before a common word written in kanji that only
        # shares the reading (殺気). Their score and the term's own tags stay EDICT's: written in
        # kanji, 先 is read さき first.
        if rec['common'] or (japanese_meta.usually_kana(rec) and order.listed(rec['expression'], rec['reading'])):
            def_tags.append('P')
        if number in chinese_lines:
            rows.append([rec['expression'], rec['reading'], chinese_tags(rec, known), rules, score,
                         [chinese_lines[number]], number, ''])
        rows.append([rec['expression'], rec['reading'], tag_names(known, def_tags), rules, score,
                     entry_glossary(senses, known), number, tag_names(known, ['P']) if rec['common'] else ''])
    tag_rows = [list(t) for code, t in sorted(known.items()) if code in used or code == 'P']
    if chinese_lines:
        tag_rows.append(list(CHINESE_TAG))
    return rows, tag_rows


def build_enamdict_rows(text, costs=None):
    """The archive's term rows and tag rows of ENAMDICT. ENAMDICT lists the readings of a name in
    kana order (山田 おおした, くまだ … before やまだ); a row's score is its place among the names the
    analysers' dictionaries know, the cheapest highest, by costs (readings.name_costs: {(written form,
    hiragana reading): word cost}), and 0 for a name they do not know, so that a name comes in the
    reading a reader meets most."""
    known = enamdict_tags()
    rows = []
    used = set()
    for number, line in enumerate(text.split('\n')):
        if number == 0:
            continue
        rec = parse_edict_line(line.rstrip('\r'), known)
        if rec is None:
            continue
        senses = rec['senses']
        all_tags = unique(t for s in senses for t in s[0])
        used.update(all_tags)
        rows.append([rec['expression'], rec['reading'], tag_names(known, all_tags), '', 0,
                     entry_glossary(senses, known), number, ''])
    if costs:
        known_costs = sorted({costs[k] for k in ((r[0], japanese_meta.hiragana(r[1])) for r in rows) if k in costs})
        place = {c: len(known_costs) - i for i, c in enumerate(known_costs)}
        for r in rows:
            cost = costs.get((r[0], japanese_meta.hiragana(r[1])))
            if cost is not None:
                r[4] = place[cost]
    tag_rows = [list(t) for code, t in sorted(known.items()) if code in used]
    return rows, tag_rows
