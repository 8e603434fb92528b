#!/usr/bin/env python3
"""Draws the sentences of the English side of the Tanaka Corpus (as small_parallel_enja gives it)
that hold a featured phrasal verb of en-dict.db with its verb inflected (past, participle, -ing, -s),
its words together ("gave up", "is looking after") or the verb and its particle split by one to three
words ("turned it down", "picked the kids up"), for the evaluation of phrasal verbs through the
popup's road (phrasal_road_sweep.cpp; tests/english_phrasal/README).

  * A phrasal verb is a featured phrase (kivomar_phrases) of two or three words whose first word is
    a verb the forms table inflects and whose other words are particles or prepositions (PARTICLES).
  * The verb is inflected: a word of the sentence that the forms table gives the phrase's verb as its
    lemma, other than the verb itself; the form must end as English inflects a verb (-s, -ed, -ing,
    or an irregular form the table names: gave, took, ran).
  * Together: the rest of the phrase follows the verb. Split (only the phrases kivomar_split_phrases
    lets stand split): one to three words between verb and particle, none of them a particle or a
    break, and no determiner right after the particle (that makes it a preposition).
  * The corpus's tokens are joined again as written ("can 't" to "can't", "." to the word before),
    the first letter and the pronoun "i" upper-cased.
  * Half: a sentence is of the development half when the first byte of the SHA-1 of its text (as
    written here) is even, of the reported half when it is odd. Each half keeps the SAMPLE sentences
    with the phrase together and the SAMPLE_SPLIT with it split that have the smallest hashes, one
    row for each (the first phrasal verb found), in the order of their hashes.

Rows: sentence, the verb as written (the pointer goes on its first letter), the phrase, whether it
stands split, and an empty column for the reading meant (filled by hand: the phrase, or the plain
verb where the sentence reads the words literally).

Usage: draw_phrasal_road.py EN_DICT_DB CORPUS_FOLDER OUT_FOLDER [--sample N] [--sample-split N]. Python 3 standard
library only.
"""

import argparse
import hashlib
import os
import re
import sqlite3

FILES = ('train.en', 'dev.en', 'test.en')
SAMPLE = 70
SAMPLE_SPLIT = 30
PARTICLES = {'up', 'down', 'out', 'off', 'on', 'in', 'away', 'back', 'over', 'around', 'round', 'about',
             'through', 'along', 'apart', 'aside', 'together', 'forward', 'across', 'into', 'after', 'for',
             'with', 'by', 'at', 'from', 'ahead'}
DETERMINERS = {'the', 'a', 'an', 'my', 'your', 'his', 'her', 'its', 'our', 'their', 'this', 'that', 'these',
               'those'}
BREAKS = {'.', ',', '?', '!', ';', ':', '"', '(', ')'}
MOST_BETWEEN = 3


def written(line):
    """The corpus's tokens joined again as an English writer spells them."""
    out = ''
    for tok in line.split():
        if out and (tok in BREAKS or tok.startswith("'") or tok == "n't"):
            out += tok
        else:
            out += (' ' if out else '') + tok
    out = re.sub(r'\bi\b', 'I', out)
    return out[:1].upper() + out[1:]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('db')
    ap.add_argument('corpus')
    ap.add_argument('out')
    ap.add_argument('--sample', type=int, default=SAMPLE)
    ap.add_argument('--sample-split', type=int, default=SAMPLE_SPLIT)
    args = ap.parse_args()

    db = sqlite3.connect(args.db)
    phrases = {}
    for (word,) in db.execute('SELECT word FROM kivomar_phrases'):
        parts = word.split(' ')
        if 2 <= len(parts) <= 3 and all(p in PARTICLES for p in parts[1:]):
            phrases.setdefault(parts[0], []).append(parts)
    verbs = set(phrases)
    splits = {word for (word,) in db.execute('SELECT word FROM kivomar_split_phrases')}
    lemma_of = {}
    for form, lemma in db.execute('SELECT form, lemma FROM forms'):
        if lemma in verbs and form != lemma and re.fullmatch(r"[a-z]+", form):
            lemma_of.setdefault(form, lemma)

    halves = {'development': [], 'reported': []}
    seen = set()
    for name in FILES:
        with open(os.path.join(args.corpus, name), encoding='utf-8') as f:
            for raw in f:
                toks = raw.split()
                text = written(raw)
                if text in seen:
                    continue
                row = first_phrasal(toks, phrases, lemma_of, splits)
                if not row:
                    continue
                seen.add(text)
                digest = hashlib.sha1(text.encode('utf-8')).hexdigest()
                half = 'development' if int(digest[:2], 16) % 2 == 0 else 'reported'
                halves[half].append((digest, text) + row)

    os.makedirs(args.out, exist_ok=True)
    for half, rows in halves.items():
        rows.sort()
        with open(os.path.join(args.out, half + '.tsv'), 'w', encoding='utf-8') as f:
            f.write('# sentence\tverb\tphrase\tsplit\tmeant\n')
            kept = [r for r in rows if not r[4]][:args.sample] + [r for r in rows if r[4]][:args.sample_split]
            for _, text, verb, phrase, split in sorted(kept):
                f.write(f'{text}\t{verb}\t{phrase}\t{"split" if split else "together"}\t\n')
        print(half, len(rows), 'sentences,', len(kept), 'kept')


def first_phrasal(toks, phrases, lemma_of, splits):
    """The first phrasal verb of the tokens with its verb inflected: (verb as written, phrase, split)."""
    for i, tok in enumerate(toks):
        lemma = lemma_of.get(tok)
        if not lemma:
            continue
        for parts in sorted(phrases[lemma], key=len, reverse=True):
            rest = parts[1:]
            if toks[i + 1:i + 1 + len(rest)] == rest:
                return tok, ' '.join(parts), False
        for parts in phrases[lemma]:
            if ' '.join(parts) not in splits:
                continue
            for between in range(1, MOST_BETWEEN + 1):
                j = i + 1 + between
                if j >= len(toks):
                    break
                if any(t in BREAKS or t in PARTICLES or t.startswith("'") for t in toks[i + 1:j]):
                    break
                if toks[j] == parts[1] and (j + 1 == len(toks) or toks[j + 1] not in DETERMINERS):
                    return tok, ' '.join(parts), True
    return None


if __name__ == '__main__':
    main()
