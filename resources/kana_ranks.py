"""Frequencies of words usually written in kana, under their kana spelling.

EDICT files a word usually written in kana (uk) under its kanji spellings (出来る, 此の, 一寸), and the
lookup shows it under its kana spelling (できる, この, ちょっと). The Wikipedia list counts surface
forms, so it counts the kana spelling apart from the kanji one: できる ranks 116 where 出来る ranks
1,937, and この, ちょっと or とても rank where no kanji spelling does. kana_wikipedia_rows gives such a
kana spelling its own rank, filed under the kana spelling, which the entry shown in kana reads first.

A kana form counts for the word only where the list counts it as that word: UniDic, which cut the
list, counts a surface form whatever word it belongs to, and many kana forms are mostly pieces of
inflected words (あり of ある, おり of おる, つけ of つける), not the noun usually written in kana
that shares the reading (蟻, 檻, 付け). The analysers' dictionaries tell them apart: MeCab
dictionaries (IPADIC, the analyser's own, and NAIST-jdic) list every surface form with its analyses
and their word costs. A form counts when, in both dictionaries, its cheapest analysis is an
uninflected word or a dictionary form of the part of speech of a word usually written in kana read so,
and no inflected form of a verb or adjective comes near it in cost.

MecabLexicon reads a compiled MeCab dictionary (sys.dic): a header of ten 32-bit counts and the
charset name, the double-array trie of the surface forms (units of a signed base and an unsigned
check; a key's value holds the index of its first token and the number of its tokens), the token
array (16-byte tokens: left and right context id, part-of-speech id, word cost, feature offset,
compound offset) and the zero-terminated feature strings.

Python 3 standard library only.
"""

import struct

import japanese_meta
import readings

_HEADER = struct.Struct('<10I')
_UNIT = struct.Struct('<iI')
_TOKEN = struct.Struct('<HHHhII')
_CHARSET = 32
# An inflected analysis of a verb or adjective within this much word cost of the form's cheapest
# analysis makes the form a likely piece of that inflected word (つけ of つける: 2,773 in IPADIC and
# 2,056 in NAIST-jdic above the noun つけ), so the list's count is not the word's.
INFLECTED_MARGIN = 3500
_UNINFLECTED = ('*', '基本形')


class MecabLexicon:
    """The surface forms of a compiled MeCab dictionary and their analyses."""

    def __init__(self, path):
        try:
            with open(path, 'rb') as f:
                self._data = f.read()
        except OSError as e:
            raise japanese_meta.DictionaryError('cannot read %s: %s' % (path, e))
        data = self._data
        if len(data) < _HEADER.size + _CHARSET:
            raise japanese_meta.DictionaryError('%s is too short for a MeCab dictionary' % path)
        _, _, _, _, _, _, dsize, tsize, fsize, _ = _HEADER.unpack_from(data, 0)
        self._charset = data[_HEADER.size:_HEADER.size + _CHARSET].split(b'\0', 1)[0].decode(
            'ascii', errors='replace') or 'utf-8'
        self._trie = _HEADER.size + _CHARSET
        self._units = dsize // _UNIT.size
        self._tokens = self._trie + dsize
        self._features = self._tokens + tsize
        self._end = self._features + fsize
        if self._end > len(data):
            raise japanese_meta.DictionaryError('%s: the sizes in its header do not fit the file' % path)

    def _unit(self, i):
        if not 0 <= i < self._units:
            return None, None
        return _UNIT.unpack_from(self._data, self._trie + _UNIT.size * i)

    def _value(self, key):
        """The trie's value of the whole key, or None."""
        try:
            encoded = key.encode(self._charset)
        except UnicodeEncodeError:
            return None
        base, _ = self._unit(0)
        if base is None:
            return None
        for byte in encoded:
            position = base + byte + 1
            next_base, check = self._unit(position)
            if check != base & 0xffffffff:
                return None
            base = next_base
        value, check = self._unit(base)
        if check == base & 0xffffffff and value is not None and value < 0:
            return -value - 1
        return None

    def analyses(self, surface):
        """[(word cost, [feature fields])] of the surface form, cheapest first; [] for a form the
        dictionary does not list."""
        value = self._value(surface)
        if value is None:
            return []
        first, count = value >> 8, value & 0xff
        out = []
        for i in range(first, first + count):
            at = self._tokens + _TOKEN.size * i
            if at + _TOKEN.size > self._features:
                break
            _, _, _, cost, offset, _ = _TOKEN.unpack_from(self._data, at)
            start = self._features + offset
            end = self._data.find(b'\0', start, self._end)
            if end < 0:
                break
            out.append((cost, self._data[start:end].decode(self._charset, errors='replace').split(',')))
        out.sort(key=lambda a: a[0])
        return out


def counts_as(analyses, parts_of_speech):
    """Whether a surface form with these analyses (MecabLexicon.analyses) is, as the list counts it,
    a word of one of the analysers' parts of speech (kana_spellings: 名詞, 副詞 …, and 代名詞 for a
    pronoun): its cheapest analysis is an uninflected word or a dictionary form of one of them, not
    a person's name (ジョン is John, not 煎) nor a pronoun for a word that is none (きみ is 君, not 黍),
    and no inflected form of a verb or adjective lies within INFLECTED_MARGIN of it."""
    if not analyses:
        return False
    cheapest, fields = analyses[0]
    if len(fields) < 7 or fields[5] not in _UNINFLECTED or fields[0] not in parts_of_speech:
        return False
    if fields[2] == '人名' or (fields[1] == '代名詞' and '代名詞' not in parts_of_speech):
        return False
    return not any(len(f) > 6 and f[5] not in _UNINFLECTED and f[0] in ('動詞', '形容詞')
                   and cost - cheapest < INFLECTED_MARGIN for cost, f in analyses[1:])


def kana_spellings(records):
    """{kana spelling: the analysers' parts of speech of its words} of the words usually written in
    kana (EDICT's uk), by their reading; 代名詞 stands for a pronoun (EDICT's pn)."""
    out = {}
    for rec in records:
        if japanese_meta.usually_kana(rec):
            parts = out.setdefault(rec['reading'], [])
            pronoun = ['代名詞'] if any('pn' in tags for tags, _ in rec['senses']) else []
            parts.extend(p for p in readings.analyser_pos(rec) + pronoun if p not in parts)
    return out


def kana_wikipedia_rows(forms, records, lexicons):
    """Term-meta rows [kana spelling, "freq", {"reading", "frequency": {"value", "displayValue"}}]
    for the ranks of Japanese Wikipedia's surface forms (forms, most frequent first; the rank counts
    every form) that are the kana spelling of a word usually written in kana (records: EDICT's) and
    that every one of lexicons (MecabLexicon, or anything with its analyses) counts as such a word
    (counts_as); a form that is a headword of its own has its rank already (japanese_meta.wikipedia_rows). The display is "維基百科 第 1,234 名". Fragments of inflected words get nothing."""
    spellings = kana_spellings(records)
    headwords = {rec['expression'] for rec in records}
    rows = []
    seen = set()
    for rank, form in enumerate(forms, 1):
        if form in seen or form not in spellings or form in headwords or japanese_meta.is_fragment(form):
            continue
        seen.add(form)
        if all(counts_as(lexicon.analyses(form), spellings[form]) for lexicon in lexicons):
            rows.append([form, 'freq', {'reading': form, 'frequency': {
                'value': rank, 'displayValue': '維基百科 第 {:,} 名'.format(rank)}}])
    return rows
