"""WordNet 3.0 as the resource builder reads it: synsets with their lemmas, pointers, gloss and
lexicographer file, the index of lemmas, and SemCor sense-tag counts.

Reads Debian's wordnet-base files (/usr/share/wordnet). Python 3 standard library only.
"""

import os

WORDNET_DIR = '/usr/share/wordnet'

# The four parts of speech in WordNet's order, with their file suffix and one-letter code.
POS_NAMES = ['noun', 'verb', 'adj', 'adv']
_POS_LETTER = {'n': 'noun', 'v': 'verb', 'a': 'adj', 's': 'adj', 'r': 'adv'}

# The lexicographer files of WordNet 3.0, by number: the coarse category of every synset.
LEXNAMES = [
    'adj.all', 'adj.pert', 'adv.all', 'noun.Tops', 'noun.act', 'noun.animal', 'noun.artifact',
    'noun.attribute', 'noun.body', 'noun.cognition', 'noun.communication', 'noun.event',
    'noun.feeling', 'noun.food', 'noun.group', 'noun.location', 'noun.motive', 'noun.object',
    'noun.person', 'noun.phenomenon', 'noun.plant', 'noun.possession', 'noun.process',
    'noun.quantity', 'noun.relation', 'noun.shape', 'noun.state', 'noun.substance', 'noun.time',
    'verb.body', 'verb.change', 'verb.cognition', 'verb.communication', 'verb.competition',
    'verb.consumption', 'verb.contact', 'verb.creation', 'verb.emotion', 'verb.motion',
    'verb.perception', 'verb.possession', 'verb.social', 'verb.stative', 'verb.weather', 'adj.ppl',
]


# The verb frames with a direct object ("Somebody ----s something", "Somebody ----s somebody PP" ...).
OBJECT_FRAMES = frozenset({5, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25, 30, 31})


class WordNetError(Exception):
    pass


class Synset:
    """One synset. `key` is (pos, offset); `lemmas` keep WordNet's spelling with spaces for
    underscores (the first is the synset's head word); `pointers` are (symbol, target key,
    source lemma number, target lemma number), the numbers 0 for a pointer between whole synsets;
    `frames` are a verb's sentence frame numbers (8 "Somebody ----s something" ...), any lemma's."""
    __slots__ = ('key', 'lexname', 'satellite', 'lemmas', 'pointers', 'gloss', 'frames')

    def __init__(self, key, lexname, satellite, lemmas, pointers, gloss, frames=()):
        self.key = key
        self.lexname = lexname
        self.satellite = satellite
        self.lemmas = lemmas
        self.pointers = pointers
        self.gloss = gloss
        self.frames = frozenset(frames)

    def definition(self):
        """The gloss without its quoted examples."""
        q = self.gloss.find('"')
        text = self.gloss if q < 0 else self.gloss[:q]
        return text.strip().rstrip(';').strip()


def read_lines(path):
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            return f.read().split('\n')
    except OSError as e:
        raise WordNetError('cannot read %s: %s (install wordnet-base with scripts/setup)' % (path, e))


def _lemma_text(raw):
    """A lemma as the data files write it: underscores for spaces, and for adjectives an optional
    syntactic marker such as '(a)' or '(p)' at the end."""
    paren = raw.find('(')
    if paren > 0:
        raw = raw[:paren]
    return raw.replace('_', ' ')


def parse_data_line(line, pos):
    """One line of a data.* file into a Synset, or None for the licence header."""
    if not line or line.startswith(' '):
        return None
    bar = line.find(' | ')
    head = line if bar < 0 else line[:bar]
    gloss = '' if bar < 0 else line[bar + 3:].strip()
    f = head.split()
    offset, lexfile, ss_type = f[0], int(f[1]), f[2]
    w_cnt = int(f[3], 16)
    lemmas = [_lemma_text(f[4 + 2 * i]) for i in range(w_cnt)]
    at = 4 + 2 * w_cnt
    p_cnt = int(f[at])
    at += 1
    pointers = []
    for _ in range(p_cnt):
        symbol, target, tpos, st = f[at], f[at + 1], f[at + 2], f[at + 3]
        pointers.append((symbol, (_POS_LETTER[tpos], target), int(st[:2], 16), int(st[2:], 16)))
        at += 4
    frames = set()
    if pos == 'verb' and at < len(f) and f[at].isdigit():
        # f_cnt, then "+ f_num w_num" for each frame.
        for i in range(int(f[at])):
            if at + 2 + 3 * i < len(f) and f[at + 2 + 3 * i].isdigit():
                frames.add(int(f[at + 2 + 3 * i]))
    lexname = LEXNAMES[lexfile] if 0 <= lexfile < len(LEXNAMES) else ''
    return Synset((pos, offset), lexname, ss_type == 's', lemmas, pointers, gloss, frames)


class WordNet:
    """The whole of WordNet in memory.

    synsets: (pos, offset) -> Synset
    index:   lemma (lower case, spaces) -> {pos: [offsets in WordNet's sense order]}
    counts:  lemma -> total SemCor tag count; pos_counts: (lemma, pos) -> count;
    sense_counts: (lemma, pos, offset) -> the tag count of that sense."""

    def __init__(self, directory=WORDNET_DIR):
        self.synsets = {}
        self.index = {}
        for pos in POS_NAMES:
            for line in read_lines(os.path.join(directory, 'data.' + pos)):
                s = parse_data_line(line, pos)
                if s is not None:
                    self.synsets[s.key] = s
            for line in read_lines(os.path.join(directory, 'index.' + pos)):
                if not line or line.startswith(' '):
                    continue
                parts = line.split()
                if len(parts) < 6:
                    continue
                synset_cnt = int(parts[2])
                self.index.setdefault(parts[0].replace('_', ' '), {})[pos] = parts[-synset_cnt:]
        # SemCor counts: 'lemma%T:...' names the part of speech by T (1 noun, 2 verb, 3 adjective,
        # 4 adverb, 5 adjective satellite); the second field is the sense number in index order.
        self.counts = {}
        self.pos_counts = {}
        self.sense_counts = {}
        ss_pos = {'1': 'noun', '2': 'verb', '3': 'adj', '4': 'adv', '5': 'adj'}
        for line in read_lines(os.path.join(directory, 'cntlist.rev')):
            parts = line.split()
            if len(parts) != 3 or '%' not in parts[0] or not parts[2].isdigit() or not parts[1].isdigit():
                continue
            lemma, rest = parts[0].split('%', 1)
            lemma = lemma.replace('_', ' ').lower()
            pos = ss_pos.get(rest[:1], '')
            n = int(parts[2])
            self.counts[lemma] = self.counts.get(lemma, 0) + n
            self.pos_counts[(lemma, pos)] = self.pos_counts.get((lemma, pos), 0) + n
            offsets = self.index.get(lemma, {}).get(pos, [])
            number = int(parts[1])
            if 1 <= number <= len(offsets):
                key = (lemma, pos, offsets[number - 1])
                self.sense_counts[key] = self.sense_counts.get(key, 0) + n

    def senses(self, lemma, pos):
        """The synsets of a lemma in one part of speech, most frequent first."""
        return [self.synsets[(pos, o)] for o in self.index.get(lemma, {}).get(pos, []) if (pos, o) in self.synsets]

    def pos_order(self, lemma):
        """The parts of speech of a lemma, the most used first (SemCor counts, then WordNet's order)."""
        by_pos = self.index.get(lemma, {})
        return sorted(by_pos, key=lambda p: (-self.pos_counts.get((lemma, p), 0), POS_NAMES.index(p)))

    def lemma_number(self, synset, lemma):
        """The 1-based number of a lemma within a synset (case-insensitive), 0 when absent."""
        low = lemma.lower()
        for i, l in enumerate(synset.lemmas):
            if l.lower() == low:
                return i + 1
        return 0

    def head(self, synset):
        """The head synset of an adjective satellite (its similar-to pointer); the synset itself
        otherwise."""
        if synset.satellite:
            for symbol, target, _, _ in synset.pointers:
                if symbol == '&' and target in self.synsets:
                    return self.synsets[target]
        return synset
