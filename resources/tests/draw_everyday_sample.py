#!/usr/bin/env python3
"""Draws the judged samples of the everyday sweep's Chinese lines: SAMPLE rows of the reviewed
everyday table (data/japanese_chinese/everyday.tsv) that give a Chinese meaning, at random with a
fixed seed, in the table's order, each with the first senses of its EDICT entry for the judge.

  first   judged/everyday_chinese200.tsv: random.Random(FIRST_SEED).sample of the rows' places in
          the table as it stood when the sweep ended (git show
          de06cd1:resources/data/japanese_chinese/everyday.tsv, given as TABLE); a draw by place,
          so the rows added or removed since move it, and it is kept as drawn.
  second  judged/everyday_chinese200b.tsv, drawn once the batches the first sample's errors came
          from were read again: the SAMPLE rows, not in an earlier sample, whose expression and
          reading hash lowest with the sample's seed (sha256), so that a row added or mended
          elsewhere leaves the draw as it is. coverage.py checks that the sample is this draw.
  third   judged/everyday_chinese200c.tsv, drawn the same way once the second sample's errors
          were mended, their batches read again and the table searched for their kind.

Usage: draw_everyday_sample.py first TABLE > rows.tsv
       draw_everyday_sample.py second|third > rows.tsv
Reads EDICT from the build's download cache. Python 3 standard library only.
"""

import hashlib
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import build_resources  # noqa: E402
import datafile  # noqa: E402
import edict  # noqa: E402
import japanese_chinese  # noqa: E402

FIRST_SEED = 20261215
# The samples drawn by hash, in order: name, judged file, seed.
LATER = (('second', 'everyday_chinese200b.tsv', 20261220), ('third', 'everyday_chinese200c.tsv', 20261221))
SAMPLE = 200
SENSES_SHOWN = 2
FIRST = os.path.join(HERE, 'judged', 'everyday_chinese200.tsv')


def table_rows(path=japanese_chinese.EVERYDAY_TABLE):
    """[(expression, reading, Chinese)] of the everyday table's rows that give a Chinese meaning."""
    return [(f[0], f[1], f[2].strip()) for _, f in datafile.tsv_lines(path, japanese_chinese.TableError,
                                                                     'Chinese meanings table')
            if len(f) > 2 and f[2].strip()]


def first_draw(rows):
    """The first sample: SAMPLE of the rows' places drawn with FIRST_SEED, in the table's order."""
    picked = set(random.Random(FIRST_SEED).sample(range(len(rows)), SAMPLE))
    return [r for i, r in enumerate(rows) if i in picked]


def judged_keys(name):
    """(expression, reading) of the rows of a judged sample file."""
    return {tuple(f[:2]) for _, f in datafile.tsv_lines(os.path.join(HERE, 'judged', name), ValueError,
                                                         'judged sample')}


def later_draw(rows, name):
    """A sample drawn by hash (LATER): the SAMPLE rows, not in the first sample or an earlier one
    of LATER, whose (expression, reading) hash lowest with its seed, in the table's order."""
    leave = judged_keys(os.path.basename(FIRST))
    for other, path, seed in LATER:
        if other == name:
            break
        leave |= judged_keys(path)

    def key(row):
        return hashlib.sha256(('%d\t%s\t%s' % (seed, row[0], row[1])).encode('utf-8')).digest()
    picked = set(sorted((r for r in rows if r[:2] not in leave), key=key)[:SAMPLE])
    return [r for r in rows if r in picked]


def first_senses(senses, glosses=4):
    """{(expression, reading): the first senses of its first EDICT entry, each with its first
    glosses, " | " between senses} for the judge."""
    out = {}
    for _, rec in edict.edict_records(edict.read_euc(os.path.join(build_resources.EDICT_DIR, 'edict'))):
        out.setdefault((rec['expression'], rec['reading']),
                       ' | '.join('; '.join(g[:glosses]) for _, g in rec['senses'][:senses]))
    return out


def main(argv):
    if not (argv[:1] == ['first'] and len(argv) == 2 or len(argv) == 1 and argv[0] in [n for n, _, _ in LATER]):
        print(__doc__[__doc__.index('Usage'):].rstrip(), file=sys.stderr)
        return 2
    drawn = first_draw(table_rows(argv[1])) if argv[0] == 'first' else later_draw(table_rows(), argv[0])
    glosses = first_senses(SENSES_SHOWN)
    print('# expression\treading\tChinese\tEDICT senses')
    for expression, reading, zh in drawn:
        print('\t'.join([expression, reading, zh, glosses.get((expression, reading), '')]))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
