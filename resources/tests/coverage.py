#!/usr/bin/env python3
"""Measures the shipped resources against the fixed word lists and judged samples beside this script
and prints the figures as "name: value" lines; with --check it also fails (exit status 1, naming
each failure) when a figure misses its target:

  * pitch accents for at least 80 % and frequencies for at least 95 % of the 5,000 most frequent
    words (wordlists/frequent5000.tsv);
  * the false friends 勉強, 手紙, 汽車, 大丈夫, 新聞 get no Chinese meaning;
  * every tag the archives use is defined with a Traditional Chinese name and notes, and the kanji
    statistics carry only labelled values;
  * no mainland word of the Taiwanese-usage list in any Chinese of en-dict.db or idea.db, and no
    first line of en-dict.db that starts with a function word;
  * the judged samples (judged/*.tsv) are at least 90 % right and still match what the
    resources say (a changed answer needs judging again);
  * the word map's antonym pairs, and none of its known false synonyms and glosses.

Usage: coverage.py RESOURCES_FOLDER [--check]. Python 3 standard library only.
"""

import argparse
import json
import os
import re
import sqlite3
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = HERE

FALSE_FRIENDS = ['勉強', '手紙', '汽車', '大丈夫', '新聞']
# Mainland words that Taiwan says otherwise (軟件 -> 軟體 ...); 土豆 only as the word for potato.
MAINLAND_WORDS = ['軟件', '視頻', '鼠標', '網絡', '信息', '打印機', '激光', '菠蘿', '數據庫']
FUNCTION_FIRST = ['吧', '的', '中', '了', '然']
ANTONYM_PAIRS = [('大きい', '小さい'), ('高い', '低い'), ('強い', '弱い'), ('明るい', '暗い'), ('重い', '軽い'),
                 ('勝つ', '負ける')]
NOT_SYNONYMS = [('学校', '一派'), ('学校', '流派')]
# Glosses the word map once reached through English homographs.
WRONG_GLOSSES = [('日本語', '和'), ('東京', '江戶'), ('勉強', '研究'), ('樹皮', '狗吠'), ('福', '吸蟲')]
_CJK = re.compile(r'[\u3400-\u9fff]')


def read_tsv(path):
    rows = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line and not line.startswith('#'):
                rows.append(line.split('\t'))
    return rows


def chinese_words(text):
    """The words of a translation text: its lines without their part-of-speech labels, cut at the
    separators (菠蘿蜜 is not 菠蘿)."""
    words = set()
    for line in text.split('\n'):
        line = re.sub(r'^[a-z]+\. ', '', line)
        words.update(w.strip() for w in re.split(r'[；;，,、/]', line) if w.strip())
    return words


def banks(path, prefix):
    """The rows of every bank file of an archive whose name starts with prefix."""
    rows = []
    with zipfile.ZipFile(path) as z:
        for name in sorted(z.namelist()):
            if name.startswith(prefix) and name.endswith('.json'):
                rows.extend(json.loads(z.read(name).decode('utf-8')))
    return rows


def chinese_rows(res):
    """The rows of the EDICT archive that give a Japanese word's Chinese meaning (tagged 中文)."""
    return [r for r in banks(os.path.join(res, 'dictionaries', 'jitendex-yomitan.zip'), 'term_bank_')
            if r[2] == '中文']


class Report:
    def __init__(self):
        self.failures = []

    def figure(self, name, value):
        print('%s: %s' % (name, value))

    def percent(self, name, part, whole):
        value = 100.0 * part / whole if whole else 0.0
        self.figure(name, '%.1f' % value)
        return value

    def require(self, ok, what):
        if not ok:
            self.failures.append(what)


def japanese_entries(res, report):
    dicts = os.path.join(res, 'dictionaries')
    words = [(r[0], r[1]) for r in read_tsv(os.path.join(TESTS, 'wordlists', 'frequent5000.tsv'))]
    meta = banks(os.path.join(dicts, 'Jiten_Frequency.zip'), 'term_meta_bank_')
    pitch = {(r[0], r[2].get('reading')) for r in meta if r[1] == 'pitch'}
    freq = {(r[0], r[2].get('reading')) for r in meta if r[1] == 'freq'}
    report.figure('frequent words', len(words))
    p = report.percent('frequent words with a pitch accent (%)', sum(w in pitch for w in words), len(words))
    f = report.percent('frequent words with a frequency (%)', sum(w in freq for w in words), len(words))
    report.require(p >= 80.0, 'pitch accents for %.1f %% of the frequent words (at least 80 %%)' % p)
    report.require(f >= 95.0, 'frequencies for %.1f %% of the frequent words (at least 95 %%)' % f)
    report.figure('pitch accents', sum(1 for r in meta if r[1] == 'pitch'))
    report.figure('frequencies', sum(1 for r in meta if r[1] == 'freq'))
    report.figure('JLPT word levels', 'none shipped (no open list)' if not os.path.exists(
        os.path.join(res, 'jlpt.db')) else sqlite3.connect(os.path.join(res, 'jlpt.db')).execute(
        'SELECT COUNT(*) FROM jlpt').fetchone()[0])

    chinese = chinese_rows(res)
    report.figure('Japanese words with a Chinese meaning', len(chinese))
    with_zh = {(r[0], r[1]) for r in chinese}
    report.percent('frequent words with a Chinese meaning (%)', sum(w in with_zh for w in words), len(words))
    given = sorted({r[0] for r in chinese if r[0] in FALSE_FRIENDS})
    report.figure('false friends with a Chinese meaning', len(given))
    report.require(not given, 'false friends got a Chinese meaning: %s' % ' '.join(given))

    # Tags: every name the terms use is defined, with Chinese name and notes.
    for archive, term_prefix in [('jitendex-yomitan.zip', 'term_bank_'), ('JMnedict.zip', 'term_bank_')]:
        path = os.path.join(dicts, archive)
        defined = {t[0]: t for t in banks(path, 'tag_bank_')}
        used = set()
        for r in banks(path, term_prefix):
            used.update(r[2].split())
            used.update(r[7].split())
        missing = sorted(used - set(defined))
        unlabelled = sorted(n for n in used & set(defined) if not _CJK.search(n) or not _CJK.search(defined[n][3]))
        report.figure('%s tags used' % archive, len(used))
        report.require(not missing, '%s uses undefined tags: %s' % (archive, ' '.join(missing[:10])))
        report.require(not unlabelled, '%s tags without Chinese name or notes: %s' % (archive, ' '.join(unlabelled[:10])))
    kanji_path = os.path.join(dicts, 'KANJIDIC_english.zip')
    kanji_tags = {t[0]: t for t in banks(kanji_path, 'tag_bank_')}
    kanji = banks(kanji_path, 'kanji_bank_')
    keys = set()
    for r in kanji:
        keys.update(r[5])
        keys.update(r[3].split())
    unlabelled = sorted(k for k in keys if k not in kanji_tags or not _CJK.search(kanji_tags[k][3]))
    report.figure('kanji statistics and tags', ' '.join(sorted(keys)))
    report.require(not unlabelled, 'kanji statistics or tags without a Chinese label: %s' % ' '.join(unlabelled))
    report.percent('kanji with a JLPT level (%)', sum(1 for r in kanji if 'JLPT' in r[5]), len(kanji))


def english(res, report):
    db = sqlite3.connect(os.path.join(res, 'en-dict.db'))
    mainland = []
    function_first = []
    for word, translation in db.execute('SELECT word, translation FROM words'):
        lines = translation.split('\n')
        words = chinese_words(translation)
        if word == 'potato' and '土豆' in words:
            mainland.append('potato: 土豆')
        for m in MAINLAND_WORDS:
            if m in words:
                mainland.append('%s: %s' % (word, m))
        first = lines[0].split(' ', 1)[-1]
        if first.split('；')[0] in FUNCTION_FIRST:
            function_first.append(word)
    idea = sqlite3.connect(os.path.join(res, 'idea.db'))
    for table, column in [('concepts', 'ja'), ('en_words', 'word')]:
        for name, zh in idea.execute('SELECT %s, zh FROM %s' % (column, table)):
            for m in MAINLAND_WORDS:
                if m in chinese_words(zh):
                    mainland.append('idea %s: %s' % (name, m))
    report.figure('mainland words in the Chinese', len(mainland))
    report.require(not mainland, 'mainland words: %s' % ', '.join(mainland[:10]))
    report.figure('first lines starting with a function word', len(function_first))
    report.require(not function_first, 'first lines with a function word: %s' % ' '.join(function_first[:10]))
    with_chinese = db.execute("SELECT COUNT(*) FROM words WHERE translation GLOB '*[一-龥]*'").fetchone()[0]
    report.figure('English words with Chinese', with_chinese)


def judged(res, report):
    """The judged samples: each row holds the word, the answer that was judged and the verdict."""
    db = sqlite3.connect(os.path.join(res, 'en-dict.db'))
    rows = read_tsv(os.path.join(TESTS, 'judged', 'english50.tsv'))
    changed = []
    right = 0
    for word, answer, verdict, *_ in rows:
        row = db.execute('SELECT translation FROM words WHERE word = ?1', (word,)).fetchone()
        now = row[0].split('\n')[0] if row else ''
        if now != answer:
            changed.append(word)
        right += verdict == 'right'
    p = report.percent('English first lines judged right (%)', right, len(rows))
    report.require(len(rows) == 50, 'the English sample holds %d words, not 50' % len(rows))
    report.require(p >= 90.0, 'English first lines right for %.1f %% (at least 90 %%)' % p)
    report.require(not changed, 'English answers changed since judged: %s' % ' '.join(changed[:10]))

    chinese = {(r[0], r[1]): r[5][0] for r in chinese_rows(res)}
    rows = read_tsv(os.path.join(TESTS, 'judged', 'japanese_chinese200.tsv'))
    changed = [r[0] for r in rows if chinese.get((r[0], r[1])) != r[2]]
    right = sum(1 for r in rows if r[3] == 'right')
    p = report.percent('Chinese meanings of Japanese words judged right (%)', right, len(rows))
    report.require(len(rows) == 200, 'the Japanese sample holds %d words, not 200' % len(rows))
    report.require(p >= 90.0, 'Chinese meanings right for %.1f %% (at least 90 %%)' % p)
    report.require(not changed, 'Chinese meanings changed since judged: %s' % ' '.join(changed[:10]))


def word_map(res, report):
    db = sqlite3.connect(os.path.join(res, 'idea.db'))

    def kinds(a, b):
        return {t for (t,) in db.execute(
            'SELECT r.type FROM relations r JOIN concepts x ON x.id = r.a JOIN concepts y ON y.id = r.b '
            'WHERE (x.ja = ?1 AND y.ja = ?2) OR (x.ja = ?2 AND y.ja = ?1)', (a, b))}

    missing = ['%s/%s' % p for p in ANTONYM_PAIRS if 'antonym' not in kinds(*p)]
    if not db.execute("SELECT 1 FROM en_relations WHERE a = 'win' AND type = 'antonym' AND b = 'lose'").fetchone():
        missing.append('win/lose')
    report.figure('antonym pairs present', '%d of %d' % (len(ANTONYM_PAIRS) + 1 - len(missing), len(ANTONYM_PAIRS) + 1))
    report.require(not missing, 'antonym pairs missing: %s' % ' '.join(missing))
    false_synonyms = ['%s/%s' % p for p in NOT_SYNONYMS if 'synonym' in kinds(*p)]
    report.require(not false_synonyms, 'false synonyms: %s' % ' '.join(false_synonyms))
    wrong = ['%s→%s' % (ja, zh) for ja, zh in WRONG_GLOSSES
             if any(zh in z for (z,) in db.execute('SELECT zh FROM concepts WHERE ja = ?1', (ja,)))]
    report.require(not wrong, 'homograph glosses in the word map: %s' % ' '.join(wrong))
    total, zh, jlpt, cefr = db.execute("SELECT COUNT(*), SUM(zh != ''), SUM(jlpt IS NOT NULL), SUM(cefr IS NOT NULL) "
                                       "FROM concepts").fetchone()
    report.figure('word map concepts', total)
    report.percent('word map concepts with Chinese (%)', zh, total)
    report.figure('word map concepts with a JLPT level', jlpt)
    report.figure('word map nodes with a CEFR level', cefr + db.execute(
        'SELECT COUNT(*) FROM en_words WHERE cefr IS NOT NULL').fetchone()[0])
    report.figure('word map antonym relations', db.execute(
        "SELECT COUNT(*) FROM relations WHERE type = 'antonym'").fetchone()[0])


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split('\n', 1)[0])
    ap.add_argument('resources', help='the resources folder (share/kivomar)')
    ap.add_argument('--check', action='store_true', help='fail when a figure misses its target')
    args = ap.parse_args(argv)
    report = Report()
    for part in (japanese_entries, english, judged, word_map):
        part(args.resources, report)
    if args.check and report.failures:
        for f in report.failures:
            print('FAILED: %s' % f, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
