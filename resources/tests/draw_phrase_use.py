#!/usr/bin/env python3
"""Counts how often each multiword headword of en-dict.db is used in bodies of ordinary English
(one sentence a line), as a reader meets it: its words together, any of them inflected as
en-dict.db's forms table inflects it (looked up, gave up, picking up), and a phrasal verb of two
words (a verb and a particle, PARTICLES) also split by a short object ("pick her up", "turn the
light off": a pronoun, one word, or a determiner and a word) where the particle ends the sentence
or a preposition, a conjunction or an adverb follows it. The split count is kept apart: it is the
evidence that a phrasal verb may stand split.

Prints the headwords used at least FLOOR times, most used first: phrase, uses together, uses split,
whether kivomar_phrases features it, and its first line. Also writes the counts as the compact
table data/english_phrases/use_counts.tsv when --write is given.

Usage: draw_phrase_use.py EN_DICT_DB CORPUS... [--write TSV]. Python 3 standard library only.
"""

import collections
import re
import sqlite3
import sys

FLOOR = 3
PARTICLES = {'up', 'down', 'out', 'off', 'on', 'in', 'away', 'back', 'over', 'around', 'round', 'about',
             'through', 'along', 'apart', 'aside', 'together', 'forward', 'across'}
OBJECT_PRONOUNS = {'it', 'him', 'her', 'them', 'me', 'us', 'you', 'this', 'that', 'these', 'those', 'something',
                   'everything', 'anything', 'someone', 'somebody', 'everyone', 'everybody'}
DETERMINERS = {'the', 'a', 'an', 'my', 'your', 'his', 'her', 'its', 'our', 'their', 'this', 'that', 'these',
               'those', 'some'}
NO_NOUN = DETERMINERS | PARTICLES | {
    'into', 'onto', 'to', 'of', 'at', 'by', 'for', 'from', 'with', 'as', 'and', 'or', 'but', 'if', 'so', 'not',
    'no', 'is', 'am', 'are', 'was', 'were', 'be', 'been', 'being', 'do', 'does', 'did', 'have', 'has', 'had',
    'will', 'would', 'can', 'could', 'should', 'may', 'might', 'must', 'shall', 'i', 'he', 'she', 'we', 'they',
    'it', 'there', 'then', 'than', 'very', 'too', 'just', 'also', 'again', 'now', 'all', 'where', 'when', 'what',
    'who', 'which', 'how', 'why'}
MAY_FOLLOW = {'at', 'in', 'on', 'for', 'to', 'with', 'from', 'by', 'after', 'before', 'until', 'till', 'when',
              'while', 'and', 'but', 'or', 'so', 'because', 'if', 'as', 'again', 'now', 'then', 'here', 'there',
              'today', 'tonight', 'tomorrow', 'yesterday', 'soon', 'later', 'please', 'first', 'right', 'too',
              'quickly', 'immediately', 'anymore', 'already', 'yet', 'instead', 'once', 'properly', 'completely'}

_WORD = re.compile(r"[a-z]+(?:['-][a-z]+)*")


def sentences(path):
    with open(path, encoding='utf-8') as f:
        for line in f:
            # A sentence of the body ends at its clause breaks as the phrase finder's do.
            for clause in re.split(r'[.,;:!?"()\[\]/|\u201c\u201d\u2026]', line.lower().replace('\u2019', "'")):
                words = _WORD.findall(clause)
                if words:
                    yield words


def is_short_object(words):
    if len(words) == 1:
        return words[0] in OBJECT_PRONOUNS or words[0] not in NO_NOUN
    return len(words) == 2 and words[0] in DETERMINERS and words[1] not in NO_NOUN


def count(db, corpora):
    phrases = [w for (w,) in db.execute("SELECT word FROM words WHERE word LIKE '% %'")]
    lemma = dict(db.execute('SELECT form, lemma FROM forms'))
    by_first = collections.defaultdict(list)
    for p in phrases:
        words = p.split(' ')
        if 2 <= len(words) <= 6:
            by_first[words[0]].append(words)
    together, split = collections.Counter(), collections.Counter()
    for path in corpora:
        for words in sentences(path):
            forms = [{w, lemma.get(w, w)} for w in words]
            for i, first in enumerate(forms):
                for head in first:
                    for p in by_first.get(head, ()):
                        n = len(p)
                        if i + n <= len(words) and all(p[j] in forms[i + j] for j in range(1, n)):
                            together[' '.join(p)] += 1
                        elif n == 2 and p[1] in PARTICLES:
                            for between in (1, 2):
                                at = i + between + 1
                                if at >= len(words) or words[at] != p[1]:
                                    continue
                                if not is_short_object(words[i + 1:at]):
                                    continue
                                if at + 1 < len(words) and words[at + 1] not in MAY_FOLLOW:
                                    continue
                                split[' '.join(p)] += 1
    return together, split


def main(argv):
    write = None
    if '--write' in argv:
        at = argv.index('--write')
        write = argv[at + 1]
        argv = argv[:at] + argv[at + 2:]
    if len(argv) < 3:
        sys.exit(__doc__)
    db = sqlite3.connect(argv[1])
    together, split = count(db, argv[2:])
    featured = {w for (w,) in db.execute('SELECT word FROM kivomar_phrases')}
    lines = dict(db.execute("SELECT word, translation FROM words WHERE word LIKE '% %'"))
    rows = sorted(((together[p] + split[p], p) for p in set(together) | set(split)), key=lambda r: (-r[0], r[1]))
    out = sys.stdout
    for total, p in rows:
        if total < FLOOR:
            break
        out.write('%s\t%d\t%d\t%s\t%s\n' % (p, together[p], split[p], 'featured' if p in featured else '',
                                            lines.get(p, '').split('\n')[0]))
    if write:
        with open(write, 'w', encoding='utf-8') as f:
            f.write('# phrase\tuses together\tuses split\n')
            for total, p in rows:
                if total >= FLOOR:
                    f.write('%s\t%d\t%d\n' % (p, together[p], split[p]))


if __name__ == '__main__':
    main(sys.argv)
