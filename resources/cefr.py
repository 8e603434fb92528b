"""CEFR levels of English words, for en-dict.db and the word map.

The sources are vendored under data/cefr: the CEFR-J Vocabulary Profile 1.5 (levels A1 to B2; Tono
Laboratory, TUFS, free for research and commercial use when cited) and the Octanove Vocabulary
Profile C1/C2 1.0 (CC BY-SA 4.0), both from Open Language Profiles. Each row names a headword, its
part of speech and its level; a headword may list spellings ("center/centre"), and a word may have
rows for several parts of speech at different levels (present: noun A2, verb B1).

A dictionary headword takes the easiest level of any of its rows, the level at which a learner first
meets it; a word-map node, which has one part of speech, takes the level of its part of speech when
the lists give one and the headword's level otherwise.

Python 3 standard library only.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = [os.path.join(HERE, 'data', 'cefr', 'cefrj-vocabulary-profile-1.5.tsv'),
           os.path.join(HERE, 'data', 'cefr', 'octanove-vocabulary-profile-c1c2-1.0.tsv')]
LEVELS = ('A1', 'A2', 'B1', 'B2', 'C1', 'C2')
# The lists' parts of speech as the word map names them (WordNet's four; WordNet files determiners
# such as last and many as adjectives).
_POS = {'noun': 'noun', 'verb': 'verb', 'adjective': 'adj', 'adverb': 'adv', 'determiner': 'adj'}


class ProfileError(Exception):
    pass


def read_profiles(paths=SOURCES):
    """[(headword, pos, level)] of the vendored lists, in file order."""
    rows = []
    for path in paths:
        try:
            with open(path, encoding='utf-8') as f:
                lines = f.read().split('\n')
        except OSError as e:
            raise ProfileError('cannot read the CEFR list %s: %s' % (path, e))
        for number, line in enumerate(lines, 1):
            if not line or line.startswith('#'):
                continue
            fields = line.split('\t')
            if len(fields) != 3 or fields[2] not in LEVELS:
                raise ProfileError('%s:%d: not a row "headword, pos, CEFR"' % (path, number))
            rows.append(tuple(fields))
    return rows


def _easier(a, b):
    return a if b is None or LEVELS.index(a) < LEVELS.index(b) else b


class Levels:
    """The levels of the lists by word: word_level(word) and node_level(word, pos)."""

    def __init__(self, rows):
        self.by_word = {}
        self.by_pos = {}
        for headword, pos, level in rows:
            for spelling in headword.split('/'):
                word = ' '.join(spelling.lower().split())
                if not word:
                    continue
                self.by_word[word] = _easier(level, self.by_word.get(word))
                graph_pos = _POS.get(pos)
                if graph_pos:
                    key = (word, graph_pos)
                    self.by_pos[key] = _easier(level, self.by_pos.get(key))

    def word_level(self, word):
        """The easiest level of a headword (any part of speech), or None."""
        return self.by_word.get(word.lower())

    def node_level(self, word, pos):
        """The level of a word in one part of speech, else of the word, or None."""
        w = word.lower()
        return self.by_pos.get((w, pos)) or self.by_word.get(w)
