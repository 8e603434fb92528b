#!/usr/bin/env python3
"""Draws the sample of the reviewed table's English lines for judging (judged/english_table200.tsv):
the rows of the most frequent ranked words first (rank in en-dict.db; SemCor's when the sample was
drawn), then rows drawn at random from the rest, each row as en-dict.db shows it.

Usage: draw_english_sample.py RESOURCES_FOLDER > rows.tsv
Prints the rows without verdicts; judge each before it goes into judged/. Python 3 standard library
only.
"""

import os
import random
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import translate  # noqa: E402

FREQUENT = 100
RANDOM = 100
SEED = 45


def main(argv):
    db = sqlite3.connect(os.path.join(argv[1], 'en-dict.db'))
    rank = dict(db.execute('SELECT word, rank FROM words WHERE rank IS NOT NULL'))
    rows = [(rank.get(word), word, line) for word, lines in translate.read_table().items() for line in lines]
    ranked = sorted((r for r in rows if r[0] is not None), key=lambda r: (r[0], r[1]))
    frequent = ranked[:FREQUENT]
    rest = sorted(set(rows) - set(frequent), key=lambda r: (r[1], r[2]))
    drawn = random.Random(SEED).sample(rest, RANDOM)
    for r, word, line in frequent + sorted(drawn, key=lambda r: (r[0] is None, r[0] or 0, r[1])):
        print('%s\t%s\t%s' % (word, line, r if r is not None else ''))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
