#!/usr/bin/env python3
"""Counts how often each multiword headword of en-dict.db is used in bodies of ordinary English
(one sentence a line), as a reader meets it: its words together, any of them inflected as
en-dict.db's forms table inflects it (looked up, gave up, picking up), and a phrasal verb of two
words (a verb and a particle, PARTICLES) also split by a short object as the phrase finder
(engine/src/english/phrases.cpp) reads one: a pronoun or a word of quantity ("pick her up", "throw
some in", "pull yourself together"), or a noun phrase of up to four words ("turn the light off",
"lay all the pieces out", "put the back panel on"), where the particle ends the sentence or a
preposition, a conjunction, a measure of degree or words that can be no noun follow it ("set him up
perfectly"). The split count is kept apart: it is the evidence that a phrasal verb may stand split
(draw_split_list.py).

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
                   'everything', 'anything', 'someone', 'somebody', 'everyone', 'everybody', 'myself', 'yourself',
                   'himself', 'herself', 'itself', 'ourselves', 'yourselves', 'themselves'}
QUANTITY_PRONOUNS = {'some', 'all', 'both', 'one', 'any', 'more', 'half', 'several', 'none'}
DETERMINERS = {'the', 'a', 'an', 'my', 'your', 'his', 'her', 'its', 'our', 'their', 'this', 'that', 'these',
               'those', 'some'}
PARTICLE_MODIFIERS = {'back', 'up', 'down', 'off', 'on', 'in', 'out'}
NO_NOUN = DETERMINERS | PARTICLES | {
    'into', 'onto', 'to', 'of', 'at', 'by', 'for', 'from', 'with', 'as', 'and', 'or', 'but', 'if', 'so', 'not',
    'no', 'is', 'am', 'are', 'was', 'were', 'be', 'been', 'being', 'do', 'does', 'did', 'have', 'has', 'had',
    'will', 'would', 'can', 'could', 'should', 'may', 'might', 'must', 'shall', 'i', 'he', 'she', 'we', 'they',
    'it', 'there', 'then', 'than', 'very', 'too', 'just', 'also', 'again', 'now', 'all', 'where', 'when', 'what',
    'who', 'which', 'how', 'why'}
MAY_FOLLOW = {'at', 'in', 'on', 'into', 'onto', 'for', 'to', 'with', 'from', 'by', 'after', 'before', 'until',
              'till', 'when', 'while', 'and', 'but', 'or', 'so', 'because', 'if', 'as', 'again', 'now', 'then',
              'here', 'there', 'today', 'tonight', 'tomorrow', 'yesterday', 'soon', 'later', 'please', 'first',
              'right', 'too', 'quickly', 'immediately', 'anymore', 'already', 'yet', 'instead', 'once', 'properly',
              'completely', 'well', 'eventually', 'last', 'online', 'slowly', 'carefully', 'gently', 'gradually',
              'along', 'across', 'around', 'through', 'over', 'under', 'behind', 'beside', 'near', 'against',
              'toward', 'towards', 'past', 'above', 'below', 'between', 'without', 'within', 'about', 'inside',
              'outside', 'during', 'since'}
MEASURES = {'bit', 'little', 'lot', 'tad', 'notch'}
MOST_BETWEEN = 4
MOST_MODIFIERS = 2
_WORD = re.compile(r"[a-z]+(?:['-][a-z]+)*")


def sentences(path):
    with open(path, encoding='utf-8') as f:
        for line in f:
            # A sentence of the body ends at its clause breaks as the phrase finder's do.
            for clause in re.split(r'[.,;:!?"()\[\]/|\u201c\u201d\u2026]', line.lower().replace('\u2019', "'")):
                words = _WORD.findall(clause)
                if words:
                    yield words


def is_short_object(words, is_noun=lambda w: True):
    """Whether the words between a verb and its particle make a short object (as the finder's
    is_short_object reads them), its last word a noun by is_noun where it is no pronoun."""
    a = words[0]
    if len(words) == 1:
        return a in OBJECT_PRONOUNS or a in QUANTITY_PRONOUNS or (a not in NO_NOUN and is_noun(a))
    if len(words) == 2 and a in OBJECT_PRONOUNS and words[1] in ('all', 'both'):
        return True
    start = 0
    if a in ('all', 'both') and len(words) >= 3 and words[1] in DETERMINERS:
        start = 1
    determined = words[start] in DETERMINERS
    start += determined
    rest = words[start:]
    if not 1 <= len(rest) <= MOST_MODIFIERS + 1:
        return False
    for j, w in enumerate(rest):
        part_named = determined and j + 1 < len(rest) and w in PARTICLE_MODIFIERS
        if (w in NO_NOUN and not part_named) or w in OBJECT_PRONOUNS:
            return False
    return is_noun(rest[-1])


def nothing_for_particle(words, at, may_be_noun):
    """Whether what follows a split phrasal verb's particle at `at` can be no object of it."""
    for _ in range(4):
        if at >= len(words) or words[at] in MAY_FOLLOW:
            return True
        if words[at] == 'a' and at + 1 < len(words):
            measure = at + 1
            if words[measure] == 'little' and measure + 1 < len(words) and words[measure + 1] == 'bit':
                measure += 1
            if words[measure] in MEASURES:
                nxt = measure + 1
                return nxt >= len(words) or words[nxt] == 'more' or words[nxt] in MAY_FOLLOW
        if may_be_noun(words[at]):
            return False
        at += 1
    return False


def count(db, corpora):
    phrases = [w for (w,) in db.execute("SELECT word FROM words WHERE word LIKE '% %'")]
    lemma = dict(db.execute('SELECT form, lemma FROM forms'))
    lines = dict(db.execute('SELECT word, translation FROM words'))

    def may_be_noun(w):
        if w in DETERMINERS or w in OBJECT_PRONOUNS or w in QUANTITY_PRONOUNS:
            return True
        known = [lines[f] for f in (w, lemma.get(w, w)) if f in lines]
        return not known or any(line.startswith('n. ') for t in known for line in t.split('\n'))

    def is_noun(w):
        # The noun of an object, for the evidence: a word with a noun's line of its own, or a form
        # of one that is no verb's participle ("kids", not "started" or "running"), and none of
        # the adverbs that may follow a particle ("go right away").
        if w in MAY_FOLLOW:
            return False
        if w in lines:
            return any(line.startswith('n. ') for line in lines[w].split('\n'))
        base = lemma.get(w)
        return (base is not None and base in lines and not w.endswith(('ed', 'ing', 'en'))
                and any(line.startswith('n. ') for line in lines[base].split('\n')))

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
                            for between in range(1, MOST_BETWEEN + 1):
                                at = i + between + 1
                                if at >= len(words) or words[at] != p[1]:
                                    continue
                                if not is_short_object(words[i + 1:at], is_noun):
                                    continue
                                if not nothing_for_particle(words, at + 1, may_be_noun):
                                    continue
                                split[' '.join(p)] += 1
                                break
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
