"""The English words as a reader meets them, measured on en-dict.db for coverage.py: the function
words of the most frequent word forms (each with an entry of its own and every line judged), and
the forms table (no ranked headword listed as a form of a word it is no form of).

Python 3 standard library only.
"""

import os
import re
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import en_dict  # noqa: E402  (the builder's lists: the frequency list, the forms judged no form)
import function_words  # noqa: E402

# The word forms of the frequency list among which every function word has its entry.
FREQUENT_FORMS = 5000
# The share of the judged function-word lines that must be right.
FUNCTION_LINES_RIGHT = 97.0
_CJK = re.compile(r'[\u3400-\u9fff]')


def _rows(name):
    with open(os.path.join(HERE, 'judged', name), encoding='utf-8') as f:
        return [line.rstrip('\n').split('\t') for line in f if line.strip() and not line.startswith('#')]


def frequent_function_words(table, forms):
    """{word: rank} of the table's words met among forms (most frequent first, ranks from 1): the
    word itself, or for a contraction in n't the part before the apostrophe, as the list splits it
    (didn't stands there as didn)."""
    rank = {}
    for i, form in enumerate(forms):
        rank.setdefault(form, i + 1)
    out = {}
    for word in table.lines:
        r = rank.get(word) or (rank.get(word[:-2]) if word.endswith("n't") else None)
        if r:
            out[word] = r
    return out


def translation_lines(db, word):
    row = db.execute('SELECT translation FROM words WHERE word = ?1', (word,)).fetchone()
    return row[0].split('\n') if row else []


def function_words_check(res, report):
    """Every function word of the most frequent forms has an entry of its own with Chinese, its lines
    are the ones judged (judged/function_words.tsv), and enough of them are right."""
    db = sqlite3.connect(os.path.join(res, 'en-dict.db'))
    table = function_words.read_table()
    expected = frequent_function_words(table, en_dict.read_frequency_list()[:FREQUENT_FORMS])
    judged = {}
    for word, _, line, verdict, *_ in _rows('function_words.tsv'):
        judged.setdefault(word, []).append((line, verdict))
    without = sorted(w for w in judged if not _CJK.search(' '.join(translation_lines(db, w)[:1])))
    changed = sorted(w for w, lines in judged.items() if translation_lines(db, w) != [line for line, _ in lines])
    unjudged = sorted(set(expected) - set(judged), key=expected.get)
    lines = [verdict for rows in judged.values() for _, verdict in rows]
    report.figure('function words among the %d most frequent English forms' % FREQUENT_FORMS, len(expected))
    report.figure('function words judged, with their own entry with Chinese', '%d of %d' % (
        len(judged) - len(without), len(judged)))
    p = report.percent('function-word lines judged right (%)', lines.count('right'), len(lines))
    report.percent('function words with every line judged right (%)', sum(
        1 for rows in judged.values() if all(v == 'right' for _, v in rows)), len(judged))
    report.require(not unjudged, 'function words of the frequent forms not judged: %s' % ' '.join(unjudged[:10]))
    report.require(not without, 'judged function words without an entry with Chinese: %s' % ' '.join(without[:10]))
    report.require(not changed, 'function-word lines changed since judged: %s' % ' '.join(changed[:10]))
    report.require(p >= FUNCTION_LINES_RIGHT, 'function-word lines right for %.1f %% (at least %.0f %%)'
                   % (p, FUNCTION_LINES_RIGHT))


def forms_check(res, report):
    """Every ranked headword the forms table lists as a form of another word is judged a form of it
    (judged/english_forms.tsv); none judged own or wrong is listed."""
    db = sqlite3.connect(os.path.join(res, 'en-dict.db'))
    verdicts = {(form, word): verdict for form, word, _, verdict, *_ in _rows('english_forms.tsv')}
    listed = db.execute('SELECT f.form, f.lemma FROM forms f JOIN words w ON w.word = f.form '
                        'WHERE w.rank IS NOT NULL').fetchall()
    junk = sorted('%s→%s (%s)' % (f, w, verdicts.get((f, w), 'not judged')) for f, w in listed
                  if verdicts.get((f, w)) != 'form')
    counts = {}
    for verdict in verdicts.values():
        counts[verdict] = counts.get(verdict, 0) + 1
    report.figure('ranked headwords judged as forms of another word', '%d (%s)' % (
        len(verdicts), ', '.join('%d %s' % (n, v) for v, n in sorted(counts.items()))))
    report.figure('ranked headwords listed as a form of another word', len(listed))
    report.figure('ranked headwords listed as a junk form', len(junk))
    report.require(not junk, 'ranked headwords listed as a form they are not judged to be: %s' % ', '.join(junk[:10]))
