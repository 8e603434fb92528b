#!/usr/bin/env python3
"""Draws the featured English phrases of en-dict.db (table kivomar_phrases) that no reading of the
given judged lists holds yet, each with the Chinese lines the popup shows for it: the translation
of its row in the words table, lines joined by " | ", in the popup's order. A phrase that stands
split (kivomar_split_phrases) and the object words that call for a line (kivomar_phrase_senses)
are shown after it, so that a reading judges the line a split text or an object shows too.

Prints phrase, lines, and a third column: "split" when the phrase stands split, then each line an
object word calls for as "object>line number" (counted from 1). The rows are printed without
verdicts: each is judged before it goes into judged/.

Usage: draw_featured_reading.py EN_DICT_DB [JUDGED_TSV...] > rows.tsv (a judged list's first
column names the phrases it holds). Python 3 standard library only.
"""

import sqlite3
import sys


def judged_phrases(paths):
    held = set()
    for path in paths:
        with open(path, encoding='utf-8') as f:
            for line in f:
                if line.strip() and not line.startswith('#'):
                    held.add(line.split('\t', 1)[0])
    return held


def draw(db, held):
    """[(phrase, lines joined by " | ", split and object words)] of the featured phrases not held."""
    split = {w for (w,) in db.execute('SELECT word FROM kivomar_split_phrases')}
    senses = {}
    for word, obj, line in db.execute('SELECT word, object, line FROM kivomar_phrase_senses ORDER BY word, line, object'):
        senses.setdefault(word, []).append('%s>%d' % (obj, line + 1))
    rows = []
    for (phrase,) in db.execute('SELECT word FROM kivomar_phrases ORDER BY word'):
        if phrase in held:
            continue
        row = db.execute('SELECT translation FROM words WHERE word = ?1', (phrase,)).fetchone()
        lines = row[0].split('\n') if row else []
        extra = (['split'] if phrase in split else []) + senses.get(phrase, [])
        rows.append((phrase, ' | '.join(lines), ' '.join(extra)))
    return rows


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__.strip().split('\n\n')[-1])
    db = sqlite3.connect('file:%s?mode=ro' % argv[1], uri=True)
    for row in draw(db, judged_phrases(argv[2:])):
        print('\t'.join(row))


if __name__ == '__main__':
    main(sys.argv)
