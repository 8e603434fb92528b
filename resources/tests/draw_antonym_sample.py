#!/usr/bin/env python3
"""Draws the word map's antonym pairs for judging: a random sample of idea.db's antonym rows
(judged/antonyms100.tsv), the antonyms of the most frequent Japanese words of the map, by the
frequency the word map ranks its words with (judged/antonyms_frequent30.tsv), or every pair that
WordNet gives, not the reviewed list (judged/antonyms_lifted.tsv).

Usage: draw_antonym_sample.py RESOURCES_FOLDER sample|frequent|lifted > rows.tsv
Prints the pairs (expression, reading, expression, reading) with the two words' first EDICT glosses
as a note, without verdicts; judge each before it goes into judged/. Python 3 standard library only.
"""

import os
import random
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import edict  # noqa: E402
import idea  # noqa: E402
import japanese_meta  # noqa: E402

SAMPLE = 100
SEED = 20261219
FREQUENT_WORDS = 30


def antonym_rows(db):
    """idea.db's antonym rows as (expression, reading, expression, reading), sorted."""
    return sorted(db.execute(
        "SELECT x.ja, x.reading, y.ja, y.reading FROM relations r JOIN concepts x ON x.id = r.a "
        "JOIN concepts y ON y.id = r.b WHERE r.type = 'antonym'"))


def frequent_words(rows, limit=FREQUENT_WORDS):
    """The most frequent words with an antonym, (expression, reading), by the rank of their written
    form in the frequency list the word map uses."""
    rank = {form: n for n, form in reversed(list(enumerate(japanese_meta.read_wikipedia_list())))}
    words = {w for r in rows for w in (r[:2], r[2:]) if w[0] in rank}
    return sorted(words, key=lambda w: (rank[w[0]], w))[:limit]


def chosen_rows(rows, kind):
    """The rows to judge of one kind: "sample", "frequent" (each row the frequent word first, in
    the words' order) or "lifted"."""
    if kind == 'sample':
        return sorted(random.Random(SEED).sample(rows, SAMPLE))
    if kind == 'frequent':
        words = frequent_words(rows)
        chosen = [r if r[:2] in words else r[2:] + r[:2] for r in rows if r[:2] in words or r[2:] in words]
        return sorted(chosen, key=lambda r: (words.index(r[:2]), r))
    reviewed = {a + b for a, b in idea.read_antonyms()} | {b + a for a, b in idea.read_antonyms()}
    return [r for r in rows if r not in reviewed]


def first_glosses():
    """{(expression, reading): the glosses of its first sense}, a common word's entry first (the
    word map's words are common words)."""
    glosses = {}
    records = [rec for _, rec in edict.edict_records(edict.read_euc(os.path.join(edict.EDICT_DIR, 'edict')))]
    for rec in sorted(records, key=lambda rec: not rec['common']):
        glosses.setdefault((rec['expression'], rec['reading']), '; '.join(rec['senses'][0][1]))
    return glosses


def main(argv):
    if len(argv) != 3 or argv[2] not in ('sample', 'frequent', 'lifted'):
        sys.stderr.write(__doc__)
        return 2
    rows = antonym_rows(sqlite3.connect(os.path.join(argv[1], 'idea.db')))
    glosses = first_glosses()
    for r in chosen_rows(rows, argv[2]):
        print('\t'.join(r + ('%s / %s' % (glosses.get(r[:2], ''), glosses.get(r[2:], '')),)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
