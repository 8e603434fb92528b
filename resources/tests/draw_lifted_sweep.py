#!/usr/bin/env python3
"""Draws the sweep of English lines that came from another word's sense: the lines of two builds of
en-dict.db, one before and one after a change of how lines are made (here: no plural of an
abbreviation, sm + s being SMS; no word refused for a synonym lifted from it, 簡訊 of newsletter; an
element's character also where it has another meaning), compared headword by headword. Every
changed single-word or multiword headword that is not a featured phrase (those are judged in the
phrase lists) and that the frequency list ranks, and a seeded random SAMPLE of the changed ones it
does not rank, one row each: headword, rank, lines before, lines now (lines joined by " | ").
judged/english_lifted_sweep.tsv holds these rows with a verdict for each side.

Usage: draw_lifted_sweep.py EN_DICT_BEFORE EN_DICT_AFTER. Python 3 standard library only.
"""

import random
import sqlite3
import sys

SAMPLE = 60
SEED = 82


def lines(path):
    db = sqlite3.connect(path)
    try:
        return dict(db.execute('SELECT word, translation FROM words')), \
            dict(db.execute('SELECT word, rank FROM words WHERE rank IS NOT NULL')), \
            {w for (w,) in db.execute('SELECT word FROM kivomar_phrases')}
    finally:
        db.close()


def draw(before_path, after_path):
    before, _, _ = lines(before_path)
    after, rank, featured = lines(after_path)
    changed = [w for w in sorted(set(before) | set(after))
               if before.get(w) != after.get(w) and w not in featured]
    ranked = sorted((w for w in changed if w in rank), key=lambda w: rank[w])
    rest = [w for w in changed if w not in rank]
    sample = sorted(random.Random(SEED).sample(rest, min(SAMPLE, len(rest))))
    joined = lambda text: (text or '').replace('\n', ' | ')
    return [(w, str(rank.get(w, '')), joined(before.get(w)), joined(after.get(w))) for w in ranked + sample], \
        len(changed)


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    rows, total = draw(argv[1], argv[2])
    print('# %d changed headwords' % total)
    for row in rows:
        print('\t'.join(row))


if __name__ == '__main__':
    main(sys.argv)
