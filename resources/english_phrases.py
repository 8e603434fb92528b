"""The featured English phrases of en-dict.db (data/english_phrases/phrases.tsv): the phrasal verbs
and set phrases a learner meets in ordinary text, which the popup shows before the word under the
pointer and the sentence view lists with their Chinese (table kivomar_phrases). Every phrase of the
list is judged in tests/judged/english_phrases.tsv; the README beside the list says how the
candidates were drawn and what makes one featured.

A row of the list either names a phrase alone, and the phrase keeps the lines en-dict.db gives its
WordNet headword, or gives the phrase's Chinese, one line per row, and those rows are the phrase's
whole Chinese: for the common phrases WordNet lacks (hurry up, get lost, because of) and for the
headwords whose lines lead with a wrong or odd word, or leave out the sense a reader meets most. A
row giving Chinese may end with the object words that call for its line ("turn down" with heat or
volume is 調低, with an offer 拒絕): the phrase finder puts that line first where such a word
follows the phrase (table kivomar_phrase_senses). Among them a hyphen (NO_OBJECT) stands for no
object: the line of a phrase standing alone at the end of its clause or before what cannot be its
object ("it really pays off" 有回報), stored as the empty object word; and a kind of thing (KIND,
"@language") stands for every noun of that kind, as en_dict.noun_kinds reads WordNet ("picked up
French" 學會).

data/english_phrases/split.tsv names the featured phrasal verbs whose particle may move past a
short object ("turn it off", "pick the kids up", "cut the dead stems back"; table
kivomar_split_phrases); a row's third field, "object after", marks one whose particle then takes an
object of its own ("talk the manager into it", "walk me through the form").

Python 3 standard library only.
"""

import os
import re

import datafile

LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'data', 'english_phrases', 'phrases.tsv')
SPLIT_LIST = os.path.join(os.path.dirname(LIST), 'split.tsv')

# The labels a line may start with, as the other lines of en-dict.db do.
LABELS = ('n.', 'v.', 'adj.', 'adv.', 'prep.', 'conj.', 'pron.', 'det.', 'aux.', 'int.')
SEPARATOR = '；'
# The object word that stands for no object, and the mark of a split phrasal verb whose particle
# takes an object of its own.
NO_OBJECT = '-'
OBJECT_AFTER = 'object after'

# A phrase: two to six lower-case words of letters, with an apostrophe (you're, driver's) or a
# hyphen inside a word; the phrase finder reads nothing else.
_PHRASE = re.compile(r"[a-z]+(?:['-][a-z]+)*(?: [a-z]+(?:['-][a-z]+)*){1,5}")
_CJK = re.compile(r'[\u3400-\u9fff]')
_OBJECT = re.compile(r"[a-z]+(?:['-][a-z]+)*")
# A kind of thing among the object words: "@" and a WordNet noun (underscores for its spaces), with
# ".N" for its Nth sense (the first without): every noun of that kind calls for the line
# ("@language": picked up French 學會; "@device": turn the fan up 調高).
KIND = re.compile(r"@([a-z]+(?:_[a-z]+)*)(?:\.([1-9][0-9]*))?")
# The particles of a phrasal verb that may stand split.
PARTICLES = ('up', 'down', 'out', 'off', 'on', 'in', 'away', 'back', 'over', 'around', 'round', 'about', 'through',
             'along', 'apart', 'aside', 'together', 'forward', 'across', 'into')


class ListError(Exception):
    pass


class Phrases:
    """featured: the phrases in the list's order; lines: {phrase: [line]} for the phrases whose
    Chinese the list gives, each line "<label> <Chinese>"; objects: {phrase: {object word: index of
    the line it calls for}} (the empty word for no object); split: the phrasal verbs that may stand
    split; object_after: those of them whose particle then takes an object of its own."""

    def __init__(self, featured=None, lines=None, objects=None, split=None, object_after=None):
        self.featured = list(featured or [])
        self.lines = dict(lines or {})
        self.objects = dict(objects or {})
        self.split = list(split or [])
        self.object_after = set(object_after or ())

    def __len__(self):
        return len(self.featured)


def read_list(path=LIST, split_path=None):
    """The list: rows of a phrase alone, or of a phrase, a label (LABELS), Chinese words separated
    by ；, the sense meant and, optionally, the object words (separated by spaces) that call for the
    line. A phrase's rows are consecutive, and either all give Chinese or the phrase has one row.
    With the split list (split_path, by default split.tsv beside the list when there is one): rows of a featured phrase of a verb and a
    particle (PARTICLES) and a text where it stands split, optionally OBJECT_AFTER. Raises ListError naming the file and line
    of a row that breaks these rules."""
    phrases = Phrases()
    last = None
    for number, fields in datafile.tsv_lines(path, ListError, 'list of featured English phrases'):
        where = '%s:%d' % (path, number)
        phrase = fields[0].strip()
        if not _PHRASE.fullmatch(phrase):
            raise ListError('%s: %r is not a phrase of two to six lower-case words' % (where, phrase))
        given = [f.strip() for f in fields[1:]]
        objects = given.pop().split(' ') if len(given) == 4 else []
        if any(given) and (len(given) != 3 or not all(given)):
            raise ListError('%s: expected a phrase alone, or a phrase, a label, its Chinese, the sense meant and '
                            'optionally the object words separated by tabs' % where)
        seen = phrase in phrases.lines or phrase in phrases.featured
        if seen and (last != phrase or not given or phrase not in phrases.lines):
            raise ListError('%s: %s is listed twice' % (where, phrase))
        if given:
            label, text = given[0], given[1]
            if label not in LABELS:
                raise ListError('%s: %s is no label of the list (%s)' % (where, label, ' '.join(LABELS)))
            words = text.split(SEPARATOR)
            if not all(w and w == w.strip() and _CJK.search(w) for w in words):
                raise ListError('%s: the Chinese of %s is not Chinese words separated by %s: %s'
                                % (where, phrase, SEPARATOR, text))
            line = '%s %s' % (label, text)
            if line in phrases.lines.get(phrase, []):
                raise ListError('%s: %s gives the line %s twice' % (where, phrase, line))
            phrases.lines.setdefault(phrase, []).append(line)
            calls = phrases.objects.setdefault(phrase, {})
            for o in objects:
                key = '' if o == NO_OBJECT else o
                if not (key == '' or _OBJECT.fullmatch(o) or KIND.fullmatch(o)) or key in calls:
                    raise ListError('%s: %r is no object word of its own for %s' % (where, o, phrase))
                calls[key] = len(phrases.lines[phrase]) - 1
        if not seen:
            phrases.featured.append(phrase)
        last = phrase
    phrases.objects = {p: o for p, o in phrases.objects.items() if o}
    if split_path is None:
        split_path = os.path.join(os.path.dirname(path), os.path.basename(SPLIT_LIST))
        if not os.path.exists(split_path):
            return phrases
    if split_path:
        for number, fields in datafile.tsv_lines(split_path, ListError, 'list of split phrasal verbs'):
            where = '%s:%d' % (split_path, number)
            phrase = fields[0].strip()
            words = phrase.split(' ')
            if (len(fields) not in (2, 3) or len(words) != 2 or words[1] not in PARTICLES
                    or phrase not in phrases.featured or fields[2:] not in ([], [OBJECT_AFTER])):
                raise ListError('%s: expected a featured phrase of a verb and a particle, a text where it '
                                'stands split and optionally "%s", separated by tabs' % (where, OBJECT_AFTER))
            if phrase in phrases.split:
                raise ListError('%s: %s is listed twice' % (where, phrase))
            phrases.split.append(phrase)
            if fields[2:]:
                phrases.object_after.add(phrase)
    return phrases
