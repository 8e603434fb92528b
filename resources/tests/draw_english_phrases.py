#!/usr/bin/env python3
"""Draws the candidates for the featured English phrases (judged/english_phrases.tsv), each as
en-dict.db shows it: every multiword headword of WordNet 3.0 that

  * SemCor tags at least SEMCOR_FLOOR times (WordNet's cntlist, as wordnet.WordNet counts it), or
  * stands, in its own form or with its first word inflected as en-dict.db's forms table inflects
    it (looked up, gave up), among the most frequent 2- to 5-word sequences of the Google Books
    n-gram lists vendored in data/english_phrases (books of 2010 to 2019, English and English
    fiction), or
  * is a multiword entry of the CEFR-J or Octanove vocabulary profiles (data/cefr), or
  * is a phrasal verb: a verb among the 1,000 most frequent ranked headwords of en-dict.db and one
    particle (PARTICLES) that SemCor tags at least VERB_PARTICLE_FLOOR times,

with its SemCor count, the largest n-gram count of its forms in either list, its CEFR level and the
first line en-dict.db gives it; and the multiword entries of the CEFR profiles that WordNet lacks,
with no line (candidates for an entry of the list's own). Names (a capital letter in every WordNet spelling of it) and
headwords with a digit are left out. The candidates are printed without verdicts: each is judged
before it goes into judged/.

Usage: draw_english_phrases.py RESOURCES_FOLDER > rows.tsv. Python 3 standard library only.
"""

import csv
import os
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import cefr  # noqa: E402
import wordnet  # noqa: E402

NGRAM_DIR = os.path.join(os.path.dirname(HERE), 'data', 'english_phrases')
NGRAM_LISTS = ['%dgrams_english%s.csv' % (n, part) for n in range(2, 6) for part in ('', '-fiction')]
SEMCOR_FLOOR = 10
VERB_PARTICLE_FLOOR = 4
VERB_RANKS = 1000
PARTICLES = {'up', 'down', 'out', 'off', 'on', 'in', 'away', 'back', 'over', 'around', 'about', 'through', 'along',
             'apart', 'ahead', 'across', 'by', 'forward', 'together', 'into'}


def read_ngrams(folder=NGRAM_DIR):
    """{lower-cased n-gram: the largest count any list gives it}."""
    counts = {}
    for name in NGRAM_LISTS:
        with open(os.path.join(folder, name), encoding='utf-8', newline='') as f:
            for row in csv.DictReader(f):
                key = row['ngram'].lower()
                counts[key] = max(counts.get(key, 0), int(row['freq']))
    return counts


def capital_only(wn, phrase):
    """Whether WordNet spells the lemma with a capital letter in every synset of it (a name)."""
    spellings = [l for pos in wn.index.get(phrase, {}) for s in wn.senses(phrase, pos) for l in s.lemmas
                 if l.lower() == phrase]
    return bool(spellings) and all(l != l.lower() for l in spellings)


def candidates(wn, db, ngrams, levels):
    lines = dict(db.execute('SELECT word, translation FROM words'))
    forms_of = {}
    for form, lemma in db.execute('SELECT form, lemma FROM forms'):
        forms_of.setdefault(lemma, []).append(form)
    rank = dict(db.execute('SELECT word, rank FROM words WHERE rank IS NOT NULL'))

    def phrasal_verb(phrase):
        verb, _, particle = phrase.partition(' ')
        return ('verb' in wn.index.get(phrase, {}) and particle in PARTICLES and rank.get(verb, VERB_RANKS + 1) <= VERB_RANKS
                and wn.counts.get(phrase, 0) >= VERB_PARTICLE_FLOOR)

    rows = []
    for phrase in sorted(w for w in wn.index if ' ' in w):
        if any(c.isdigit() for c in phrase) or capital_only(wn, phrase):
            continue
        first, rest = phrase.split(' ', 1)
        spellings = [phrase] + ['%s %s' % (f, rest) for f in forms_of.get(first, [])]
        count = max(ngrams.get(s, 0) for s in spellings)
        semcor = wn.counts.get(phrase, 0)
        level = levels.word_level(phrase)
        if semcor < SEMCOR_FLOOR and not count and not level and not phrasal_verb(phrase):
            continue
        first_line = (lines.get(phrase) or '').split('\n')[0]
        rows.append((phrase, semcor, count, level or '', first_line))
    for word, level in sorted(levels.by_word.items()):
        if ' ' in word and word not in wn.index and not any(c.isdigit() for c in word):
            spellings = [word] + ['%s %s' % (f, word.split(' ', 1)[1]) for f in forms_of.get(word.split(' ')[0], [])]
            rows.append((word, 0, max(ngrams.get(s, 0) for s in spellings), level, ''))
    return sorted(rows)


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__.strip().split('\n\n')[-1])
    wn = wordnet.WordNet(wordnet.WORDNET_DIR)
    db = sqlite3.connect(os.path.join(argv[1], 'en-dict.db'))
    rows = candidates(wn, db, read_ngrams(), cefr.Levels(cefr.read_profiles()))
    for row in rows:
        print('\t'.join(str(f) for f in row))


if __name__ == '__main__':
    main(sys.argv)
