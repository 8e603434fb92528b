#!/usr/bin/env python3
"""Splits the Japanese side of the Tanaka Corpus, as small_parallel_enja gives it, into a development
half and a reported half, and writes the sentences of each half that the kana evaluation reads
(tests/tanaka_ja/development.txt and reported.txt; see tests/tanaka_ja/README).

The split comes before anything is drawn from the corpus: the counts the kana order reads
(data/tanaka_ja, drawn by draw_japanese_evidence) come from the development half alone,
and the share the coverage benchmark reports is measured on the reported half.

  * The sentences are the lines of train.ja, dev.ja and test.ja in that order, their words (the
    corpus separates them by spaces) joined again.
  * Sentence n (from 0) belongs to the development half when n is even, to the reported half when
    it is odd. A sentence of the reported half that the development half holds as well, or that
    came earlier in the reported half, is left out of it.
  * Each evaluation file holds the first SAMPLE sentences of its half (the corpus is in no order of
    topic or length), one per line.

With --whole-development FILE it also writes every sentence of the development half to FILE, for
draw_japanese_evidence (not kept in the repository).

Usage: draw_tanaka_halves.py CORPUS_FOLDER OUT_FOLDER [--sample N] [--whole-development FILE].
Python 3 standard library only.
"""

import argparse
import os
import sys

FILES = ('train.ja', 'dev.ja', 'test.ja')
SAMPLE = 3000


def sentences(folder):
    out = []
    for name in FILES:
        with open(os.path.join(folder, name), encoding='utf-8') as f:
            for line in f:
                text = line.strip().replace(' ', '')
                if text:
                    out.append(text)
    return out


def halves(all_sentences):
    """(development, reported): even and odd positions, the reported half without repeats."""
    development = all_sentences[0::2]
    seen = set(development)
    reported = []
    for text in all_sentences[1::2]:
        if text in seen:
            continue
        seen.add(text)
        reported.append(text)
    return development, reported


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('corpus')
    parser.add_argument('out')
    parser.add_argument('--sample', type=int, default=SAMPLE)
    parser.add_argument('--whole-development')
    args = parser.parse_args(argv)
    development, reported = halves(sentences(args.corpus))
    os.makedirs(args.out, exist_ok=True)
    for name, half in (('development.txt', development), ('reported.txt', reported)):
        with open(os.path.join(args.out, name), 'w', encoding='utf-8') as f:
            for text in half[:args.sample]:
                f.write(text + '\n')
    if args.whole_development:
        with open(args.whole_development, 'w', encoding='utf-8') as f:
            for text in development:
                f.write(text + '\n')
    print('development half: %d sentences, reported half: %d (%d written each)' %
          (len(development), len(reported), args.sample))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
