"""KANJIDIC, the EDRDG's file of the 6,355 kanji of JIS X 0208 (Debian package kanjidic), as the rows
of a Yomitan kanji archive: readings, English meanings, and the statistics a reader can use (stroke
count, radical, school grade, JLPT level, frequency rank, pinyin, name readings) labelled in Chinese.
The index codes of printed dictionaries and textbooks are read and left out.

Python 3 standard library only.
"""

import re
import unicodedata

from edict import unique


# The codes of a KANJIDIC line: prefix -> key. Longer prefixes are tried first. Most are index
# numbers of printed dictionaries and textbooks (Nelson, Halpern, Heisig ...) or encodings; the
# entries show only what a reader can use (see KANJI_STATS).
_KANJI_CODES = {
    'G': 'grade', 'S': 'strokes', 'F': 'freq', 'J': 'jlpt', 'B': 'radical', 'C': 'classical_radical',
    'U': 'ucs', 'Q': 'four_corner', 'I': 'sh_desc', 'DR': 'deroo', 'N': 'nelson_c', 'V': 'nelson_n',
    'H': 'halpern_njecd', 'DP': 'halpern_kkd', 'DK': 'halpern_kkld', 'DL': 'halpern_kkld_2ed', 'L': 'heisig',
    'DN': 'heisig6', 'K': 'gakken', 'O': 'oneill_names', 'DO': 'oneill_kk', 'MN': 'moro', 'MP': 'moro_page',
    'E': 'henshall', 'IN': 'sh_kk', 'DA': 'sh_kk2', 'DS': 'sakade', 'DF': 'jf_cards', 'DH': 'henshall3',
    'DT': 'tutt_cards', 'DC': 'crowley', 'DJ': 'kanji_in_context', 'DG': 'kodansha_compact',
    'DB': 'busy_people', 'DM': 'maniette', 'Y': 'pinyin', 'W': 'korean_r',
}
_KANJI_PREFIXES = sorted(_KANJI_CODES, key=len, reverse=True)
# The statistics a kanji entry shows, under Chinese labels; each label is also a tag of the archive
# whose category says what kind of value it is and whose notes explain it.
KANJI_STATS = {
    '筆畫': ('misc', '筆畫數'),
    '部首': ('misc', '康熙字典的部首與部首號'),
    '部首名': ('reading', '部首的日文名稱'),
    '年級': ('class', '日本學校教這個字的年級：小學 1–6 年級的教育漢字、國中教的其他常用漢字，或人名用漢字'),
    'JLPT': ('class', '日本語能力試驗（新制）的漢字級別，N5 最基礎、N1 最難（Jonathan Waller 的漢字表）'),
    '舊JLPT': ('class', '舊制日本語能力試驗（2010 年以前）的漢字級別，4 級最基礎、1 級最難（KANJIDIC）'),
    '頻率': ('misc', '報紙用字的頻率排名，只排最常用的 2,501 字（KANJIDIC）'),
    '拼音': ('reading', '這個字的漢語拼音'),
    '名乘': ('reading', '名乗り：用在人名裡的讀音'),
}
KANJI_TAGS = {
    'jouyou': ('常用漢字', 'frequent', '常用漢字：日本日常使用的 2,136 個漢字之一'),
    'jinmeiyou': ('人名用漢字', 'frequent', '人名用漢字：常用漢字以外可以用在人名的漢字'),
    'kokuji': ('國字', 'misc', '國字：日本自己造的漢字'),
}


def _grade_text(grade):
    g = int(grade)
    if 1 <= g <= 6:
        return '小學 %d 年級' % g
    if g == 8:
        return '國中（常用漢字）'
    if g in (9, 10):
        return '人名用漢字'
    return None


def _radical_text(number):
    """A Kangxi radical number as its character and number: 72 -> '日（72）'."""
    n = int(number)
    if not 1 <= n <= 214:
        return None
    return '%s（%d）' % (unicodedata.normalize('NFKC', chr(0x2F00 + n - 1)), n)


def kanji_stats(codes, nanori, radical_names, jlpt_level):
    """The labelled statistics of one kanji from its KANJIDIC codes ({key: [values]}), its name
    readings, its radical names and its JLPT level (or None)."""
    stats = {}
    first = {k: v[0] for k, v in codes.items() if v}
    if first.get('strokes', '').isdigit():
        stats['筆畫'] = first['strokes']
    if first.get('radical', '').isdigit() and _radical_text(first['radical']):
        stats['部首'] = _radical_text(first['radical'])
    if radical_names:
        stats['部首名'] = '、'.join(radical_names)
    if first.get('grade', '').isdigit() and _grade_text(first['grade']):
        stats['年級'] = _grade_text(first['grade'])
    if jlpt_level:
        stats['JLPT'] = jlpt_level
    if first.get('jlpt', '').isdigit():
        stats['舊JLPT'] = '%s 級' % first['jlpt']
    if first.get('freq', '').isdigit():
        stats['頻率'] = '第 %s 名' % first['freq']
    if codes.get('pinyin'):
        stats['拼音'] = ', '.join(unique(codes['pinyin']))
    if nanori:
        stats['名乘'] = '、'.join(nanori)
    return stats


def _is_katakana(ch):
    return '\u30a1' <= ch <= '\u30fa' or ch == '\u30fc'


def _is_hiragana(ch):
    return '\u3041' <= ch <= '\u3096'


def parse_kanjidic_line(line, jlpt_levels=None):
    """One KANJIDIC line -> [character, onyomi, kunyomi, tags, meanings, stats] or None. The tags
    and the statistics' keys are the archive's Chinese names (KANJI_TAGS, KANJI_STATS);
    jlpt_levels maps kanji to their JLPT level where a list gives one."""
    if not line or line.startswith('#'):
        return None
    meanings = re.findall(r'\{([^}]*)\}', line)
    rest = re.sub(r'\{[^}]*\}', ' ', line).split()
    if len(rest) < 2:
        return None
    character = rest[0]
    on, kun, nanori, radical_names = [], [], [], []
    mode = None  # None, 'T1' (name readings) or 'T2' (radical names)
    codes = {}
    for tok in rest[2:]:
        if tok in ('T1', 'T2'):
            mode = tok
            continue
        first = tok.lstrip('-')[:1]
        if first and (_is_katakana(first) or _is_hiragana(first)):
            if mode == 'T1':
                nanori.append(tok)
            elif mode == 'T2':
                radical_names.append(tok)
            elif _is_katakana(first):
                on.append(tok)
            else:
                kun.append(tok)
            continue
        if tok[:1] in ('X', 'Z', 'P'):
            continue  # cross references, SKIP mis-classifications, SKIP codes
        for prefix in _KANJI_PREFIXES:
            if tok.startswith(prefix) and len(tok) > len(prefix):
                key = _KANJI_CODES[prefix]
                if key == 'strokes' and 'strokes' in codes:
                    break  # later stroke counts are common miscounts
                codes.setdefault(key, []).append(tok[len(prefix):])
                break
    tags = []
    grade = (codes.get('grade') or [''])[0]
    if grade.isdigit():
        g = int(grade)
        if 1 <= g <= 8:
            tags.append(KANJI_TAGS['jouyou'][0])
        elif g in (9, 10):
            tags.append(KANJI_TAGS['jinmeiyou'][0])
    out_meanings = []
    for m in meanings:
        if m.strip() == '(kokuji)':
            tags.append(KANJI_TAGS['kokuji'][0])
        elif m.strip():
            out_meanings.append(m.strip())
    stats = kanji_stats(codes, nanori, radical_names, (jlpt_levels or {}).get(character))
    return [character, ' '.join(on), ' '.join(kun), ' '.join(tags), out_meanings, stats]


def build_kanjidic_rows(text, jlpt_levels=None):
    rows = []
    for line in text.split('\n'):
        row = parse_kanjidic_line(line.rstrip('\r'), jlpt_levels)
        if row is not None:
            rows.append(row)
    tag_rows = [[name, cat, 0, notes, 0] for name, (cat, notes) in KANJI_STATS.items()]
    tag_rows += [[name, cat, 0, notes, 0] for name, cat, notes in KANJI_TAGS.values()]
    return rows, tag_rows
