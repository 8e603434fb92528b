#!/usr/bin/env python3
"""The dictionary words of Japanese Wikipedia as the vendored frequency list ranks them, and the
sample of its less frequent words drawn for judging their Chinese meanings
(judged/wikipedia_chinese200.tsv): SAMPLE words drawn with a fixed seed from the words of ranks
RANKS (the rank is the form's line in data/jawiki/top30000.tsv; the popup shows the form's place
among the list's dictionary words, a little higher), each with
the Chinese meaning of its first entry in the archive that has one.

Usage: draw_wikipedia_sample.py RESOURCES_FOLDER > rows.tsv
Prints the rows without verdicts; judge each before it goes into judged/. Python 3 standard library
only.
"""

import json
import os
import random
import re
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import edict  # noqa: E402
import tags_zh  # noqa: E402

WIKIPEDIA_LIST = os.path.join(os.path.dirname(HERE), 'data', 'jawiki', 'top30000.tsv')
# The first-sense markers of words that are no words of their own.
FUNCTION_TAGS = {tags_zh.POS[c][0] for c in ('prt', 'aux', 'aux-v', 'aux-adj', 'suf', 'pref', 'cop', 'cop-da')}
SEED = 20261216
SAMPLE = 200
RANKS = (3000, 10000)


def list_forms(path=WIKIPEDIA_LIST):
    """The surface forms of the Wikipedia list, most frequent first."""
    with open(path, encoding='utf-8') as f:
        return [line.split('\t', 1)[0] for line in f if line.strip() and not line.startswith('#')]


def ranked_words(terms):
    """The dictionary words of the Wikipedia list: [(rank, surface form, its EDICT entries as
    (expression, reading))] in the list's order, the rank being the form's place in the list (1 is
    the most frequent). A form counts when EDICT has it as a headword, or as the reading of a word
    usually written in kana (する: 為る); single kana and stems cut before っ (あっ) are fragments of
    inflected words, and forms whose every entry is a particle, auxiliary or affix are no words of
    their own. terms are the EDICT archive's term rows."""
    by_expression, by_kana = {}, {}
    for r in terms:
        if edict.is_chinese_row(r):
            continue
        tags = set(r[2].split())
        by_expression.setdefault(r[0], []).append(((r[0], r[1]), tags))
        if r[0] != r[1] and tags_zh.MISC['uk'][0] in tags:
            by_kana.setdefault(r[1], []).append(((r[0], r[1]), tags))
    out = []
    for rank, form in enumerate(list_forms(), 1):
        kana = all('\u3040' <= c <= '\u30ff' for c in form)
        if (kana and len(form) == 1) or form.endswith('っ'):
            continue
        entries = by_expression.get(form) or by_kana.get(form)
        if not entries or all(tags & FUNCTION_TAGS for _, tags in entries):
            continue
        out.append((rank, form, sorted({key for key, _ in entries})))
    return out


def in_ranks(words, ranks=RANKS):
    """The words of ranked_words whose rank lies in ranks (both ends included)."""
    return [w for w in words if ranks[0] <= w[0] <= ranks[1]]


def draw(words):
    """The sample: SAMPLE of the words in RANKS, drawn with SEED, in rank order."""
    return sorted(random.Random(SEED).sample(in_ranks(words), SAMPLE))


def chinese_of(terms):
    """{(expression, reading): Chinese meaning} of the archive's rows, and the order of the entries
    in the archive (the order the popup keeps among equals)."""
    chinese, order = {}, {}
    for r in terms:
        key = (r[0], r[1])
        order.setdefault(key, len(order))
        if edict.is_chinese_row(r):
            chinese[key] = r[5][0]
    return chinese, order


def shown_meaning(entries, chinese, order):
    """The entry of a word whose Chinese meaning a reader meets first (the first in the archive's
    order that has one) and that meaning, or (the first entry, '')."""
    ranked = sorted(entries, key=lambda key: order.get(key, len(order)))
    for key in ranked:
        if key in chinese:
            return key, chinese[key]
    return ranked[0], ''


def archive_terms(res):
    """The term rows of the EDICT archive in the archive's order (term_bank_1.json, 2, ... 10)."""
    rows = []
    with zipfile.ZipFile(os.path.join(res, 'dictionaries', 'jitendex-yomitan.zip')) as z:
        names = [n for n in z.namelist() if re.fullmatch(r'term_bank_\d+\.json', n)]
        for name in sorted(names, key=lambda n: int(re.sub(r'\D', '', n))):
            rows.extend(json.loads(z.read(name).decode('utf-8')))
    return rows


def main(argv):
    terms = archive_terms(argv[0])
    chinese, order = chinese_of(terms)
    for rank, form, entries in draw(ranked_words(terms)):
        key, zh = shown_meaning(entries, chinese, order)
        print('\t'.join((str(rank), form, key[0], key[1], zh)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
