"""The English function words of en-dict.db (data/english_function/words.tsv): prepositions,
conjunctions, pronouns, determiners, auxiliaries, the grammatical adverbs, interjections and
contractions, which WordNet does not hold, each with its whole Chinese written and reviewed by hand,
and for the forms of a word (was, has, did) the word they are a form of.

Python 3 standard library only.
"""

import os
import re

import datafile

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'data', 'english_function', 'words.tsv')

# The grammatical labels of the table and the abbreviation that starts a line of en-dict.db, as the
# part of speech does on the other lines ("n. 蘋果"): the search, the sentence view and the rings read
# the text before ". " as the label.
LABELS = {
    '介系詞': 'prep.', '連接詞': 'conj.', '代名詞': 'pron.', '限定詞': 'det.', '冠詞': 'art.',
    '助動詞': 'aux.', '動詞': 'v.', '名詞': 'n.', '形容詞': 'adj.', '副詞': 'adv.', '感嘆詞': 'int.',
    '縮寫': 'abbr.',
}
SEPARATOR = '；'

# A headword: lower-case letters, with an apostrophe (don't) or a hyphen (uh-huh) between them.
_WORD = re.compile(r"[a-z]+(?:['-][a-z]+)*")
_CJK = re.compile(r'[\u3400-\u9fff]')


class TableError(Exception):
    pass


class Table:
    """lines: {word: [line]} in the table's order, each line "<abbreviation> <Chinese>";
    base: {word: the word it is a form of} for the words that are one."""

    def __init__(self, lines=None, base=None):
        self.lines = dict(lines or {})
        self.base = dict(base or {})

    def __contains__(self, word):
        return word in self.lines

    def __len__(self):
        return len(self.lines)


def read_table(path=TABLE):
    """The table: rows of word, label (a key of LABELS), Chinese words separated by ；, the sense
    meant and, on a word's first row only, the word it is a form of. A word's rows are consecutive.
    Raises TableError naming the file and line of a row that breaks these rules."""
    table = Table()
    seen_rows = set()
    last = None
    for number, fields in datafile.tsv_lines(path, TableError, 'English function-word table'):
        where = '%s:%d' % (path, number)
        if len(fields) < 4 or len(fields) > 5 or not all(f.strip() for f in fields[:4]):
            raise TableError('%s: expected word, label, Chinese, sense and an optional base word separated by tabs'
                             % where)
        word, label, text = fields[0].strip(), fields[1].strip(), fields[2].strip()
        base = fields[4].strip() if len(fields) == 5 else ''
        if not _WORD.fullmatch(word):
            raise TableError('%s: %r is no lower-case English word' % (where, word))
        if label not in LABELS:
            raise TableError('%s: %s is no label of the table (%s)' % (where, label, ' '.join(LABELS)))
        words = text.split(SEPARATOR)
        if not all(w.strip() and w == w.strip() and _CJK.search(w) for w in words):
            raise TableError('%s: the Chinese of %s is not Chinese words separated by %s: %s'
                             % (where, word, SEPARATOR, text))
        if (word, label, text) in seen_rows:
            raise TableError('%s: %s gives the line %s twice' % (where, word, text))
        seen_rows.add((word, label, text))
        if word in table.lines and last != word:
            raise TableError('%s: the rows of %s are not together' % (where, word))
        if base and word in table.lines:
            raise TableError('%s: the base word of %s goes on its first row' % (where, word))
        if base and (base == word or not _WORD.fullmatch(base)):
            raise TableError('%s: %r is no base word of %s' % (where, base, word))
        table.lines.setdefault(word, []).append('%s %s' % (LABELS[label], text))
        if base:
            table.base[word] = base
        last = word
    return table
