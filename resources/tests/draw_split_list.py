#!/usr/bin/env python3
"""Draws data/english_phrases/split.tsv, the featured phrasal verbs whose particle may move past their
object, from two kinds of evidence:

  * the bodies of ordinary English of data/english_phrases/use_counts.tsv (draw_phrase_use.py):
    every featured phrasal verb of a verb and a particle whose particle they show after a short
    object at least SEEN_SPLIT times;
  * the reading of every featured phrasal verb in judged/english_phrases_separable.tsv: "moves"
    (the particle may stand after the object) or "object after" (it does, and takes an object of its
    own: talk the manager into a refund) adds a verb the bodies show too seldom; "fixed" (no object,
    or a particle that keeps its own: look into the matter) and "no verb" refuse one the bodies show
    split (their split uses there are other words: "go right away", "get it over with"), and so do
    "moves, no line" and "object after, no line", where no one line of the phrase is right for what
    its split use means (catch me up, get it in).

Each verb listed has the reading's text where it stands split; a verb the bodies add without a
reading is an error (read it first). The list keeps the header of the file it replaces, with the
figures of this draw.

Usage: draw_split_list.py [--write]: prints the list, or with --write writes split.tsv.
Python 3 standard library only.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import english_phrases  # noqa: E402

SEEN_SPLIT = 2
COUNTS = os.path.join(os.path.dirname(english_phrases.LIST), 'use_counts.tsv')
READINGS = os.path.join(HERE, 'judged', 'english_phrases_separable.tsv')
MOVES = ('moves', 'object after')
REFUSED = ('fixed', 'no verb', 'moves, no line', 'object after, no line')
FIGURES = '# Drawn by resources/tests/draw_split_list.py: '


def _rows(path):
    """The fields of each row of a table, its comments and blank lines left out."""
    with open(path, encoding='utf-8') as f:
        for line in f:
            if not line.startswith('#') and line.strip():
                yield line.rstrip('\n').split('\t')


def read_counts(path=COUNTS):
    """{phrase: (uses together, uses split)}."""
    return {phrase: (int(together), int(split)) for phrase, together, split in _rows(path)}


def read_readings(path=READINGS):
    """{phrase: (verdict, a text where it stands split)}."""
    return {fields[0]: (fields[1], fields[2] if len(fields) > 2 else '') for fields in _rows(path)}


def draw(featured, counts, readings):
    """[(phrase, text, object after)] in alphabetical order, and the figures (by the bodies, by the
    reading alone, refused by the reading). Raises ValueError for a verb without a reading's text."""
    rows, by_bodies, by_reading, refused = [], 0, 0, []
    for phrase in sorted(featured):
        words = phrase.split(' ')
        if len(words) != 2 or words[1] not in english_phrases.PARTICLES:
            continue
        verdict, text = readings.get(phrase, ('', ''))
        seen = counts.get(phrase, (0, 0))[1] >= SEEN_SPLIT
        if verdict in REFUSED:
            if seen:
                refused.append(phrase)
            continue
        if not seen and verdict not in MOVES:
            continue
        if not text:
            raise ValueError('%s: shown split by the bodies but not read (judged/english_phrases_separable.tsv)'
                             % phrase)
        by_bodies += seen
        by_reading += not seen
        rows.append((phrase, text, verdict.startswith('object after')))
    return rows, (by_bodies, by_reading, refused)


def render(rows, figures, header):
    by_bodies, by_reading, refused = figures
    lines = [line for line in header if not line.startswith(FIGURES)]
    lines.insert(len(lines) - 1, '%s%d phrasal verbs, %d shown split at least %d times by the bodies of '
                 'use_counts.tsv, %d moving by the reading alone; refused by the reading though shown split: %s.'
                 % (FIGURES, len(rows), by_bodies, SEEN_SPLIT, by_reading, ', '.join(refused) or 'none'))
    for phrase, text, after in rows:
        lines.append('%s\t%s%s' % (phrase, text, '\t' + english_phrases.OBJECT_AFTER if after else ''))
    return '\n'.join(lines) + '\n'


def main(argv):
    featured = english_phrases.read_list(split_path='').featured
    rows, figures = draw(featured, read_counts(), read_readings())
    with open(english_phrases.SPLIT_LIST, encoding='utf-8') as f:
        header = [line.rstrip('\n') for line in f if line.startswith('#')]
    text = render(rows, figures, header)
    if '--write' in argv:
        with open(english_phrases.SPLIT_LIST, 'w', encoding='utf-8') as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == '__main__':
    main(sys.argv[1:])
