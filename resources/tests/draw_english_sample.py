#!/usr/bin/env python3
"""Draws the English samples for judging, each row as en-dict.db shows it:

  table  the sample of the reviewed table's lines (judged/english_table200.tsv): the rows of the
         most frequent ranked words first (rank in en-dict.db; SemCor's when the sample was
         drawn), then rows drawn at random from the rest;
  lines  the sample of the lines a reader meets beyond the most frequent words (judged/
         english_lines300.tsv): lines drawn at random from every Chinese line en-dict.db gives the
         words ranked 503 to 15,000 (SemCor's ranks when the sample was drawn), the words the
         reviewed table gives whole left out;
  lines2 a second such sample (judged/english_lines300b.tsv), drawn with another seed from the
         same lines less those the first sample judged, so that no line of it was seen (or mended)
         while the first was judged;
  lines3 a third (judged/english_lines300c.tsv), drawn with a third seed from the same lines less
         every line the first two judged (the second's first reading included), once every
         automatic line of those ranks had been reviewed: judged once, as drawn, it measures lines
         nobody had judged;
  lines4 a fourth (judged/english_lines300d.tsv), drawn with a fourth seed from the same lines less
         every line the first three judged (the first readings of the second and third included),
         once every automatic line of those ranks had been read again strictly and mended: judged
         once, as drawn, it measures lines nobody had judged.

Usage: draw_english_sample.py RESOURCES_FOLDER [table|lines|lines2|lines3|lines4] > rows.tsv
Prints the rows without verdicts; judge each before it goes into judged/. Python 3 standard library
only.
"""

import os
import random
import re
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import translate  # noqa: E402

_CJK = re.compile(r'[\u3400-\u9fff]')
FREQUENT = 100
RANDOM = 100
SEED = 45
# The lines samples: their size, ranks, and each one's judged file and seed.
LINES = 300
RANKS = (503, 15000)
LINES_SAMPLES = {'lines': ('english_lines300.tsv', 53), 'lines2': ('english_lines300b.tsv', 5302),
                 'lines3': ('english_lines300c.tsv', 5303), 'lines4': ('english_lines300d.tsv', 5304)}
# The judged files whose lines each sample leaves out: those judged before it was drawn.
LINES_SEEN = {'lines': (), 'lines2': ('english_lines300.tsv',),
              'lines3': ('english_lines300.tsv', 'english_lines300b.tsv', 'english_lines300b_first.tsv'),
              'lines4': ('english_lines300.tsv', 'english_lines300b.tsv', 'english_lines300b_first.tsv',
                         'english_lines300c.tsv', 'english_lines300c_first.tsv')}


def table_rows(db):
    rank = dict(db.execute('SELECT word, rank FROM words WHERE rank IS NOT NULL'))
    rows = [(rank.get(word), word, line) for word, lines in translate.read_table().items() for line in lines]
    ranked = sorted((r for r in rows if r[0] is not None), key=lambda r: (r[0], r[1]))
    frequent = ranked[:FREQUENT]
    rest = sorted(set(rows) - set(frequent), key=lambda r: (r[1], r[2]))
    drawn = random.Random(SEED).sample(rest, RANDOM)
    return [(word, line, r if r is not None else '')
            for r, word, line in frequent + sorted(drawn, key=lambda r: (r[0] is None, r[0] or 0, r[1]))]


def judged_lines(name):
    """{(word, line)} of a judged file of English lines ({} before it is judged)."""
    path = os.path.join(HERE, 'judged', name)
    if not os.path.exists(path):
        return set()
    with open(path, encoding='utf-8') as f:
        return {(r[0], r[2]) for r in (line.rstrip('\n').split('\t') for line in f if not line.startswith('#'))
                if len(r) > 2}


def line_rows(db, kind='lines'):
    """[(word, rank, line)] drawn for a lines sample (LINES_SAMPLES), in rank order: Chinese lines
    only (a word without Chinese keeps an English definition); each sample leaves out the lines
    the earlier ones judged (LINES_SEEN)."""
    whole = translate.read_table().whole
    seen = set().union(*(judged_lines(name) for name in LINES_SEEN[kind]))
    rows = [(rank, word, line) for word, rank, translation in db.execute(
        'SELECT word, rank, translation FROM words WHERE rank BETWEEN ?1 AND ?2 ORDER BY rank, word', RANKS)
            if word not in whole for line in translation.split('\n') if _CJK.search(line) and (word, line) not in seen]
    seed = LINES_SAMPLES[kind][1]
    return [(word, rank, line) for rank, word, line in sorted(random.Random(seed).sample(rows, LINES))]


def main(argv):
    db = sqlite3.connect(os.path.join(argv[1], 'en-dict.db'))
    kind = argv[2] if len(argv) > 2 else 'table'
    if kind != 'table' and kind not in LINES_SAMPLES:
        print('usage: draw_english_sample.py RESOURCES_FOLDER [table|%s]' % '|'.join(LINES_SAMPLES), file=sys.stderr)
        return 2
    for row in table_rows(db) if kind == 'table' else line_rows(db, kind):
        print('\t'.join(str(x) for x in row))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
