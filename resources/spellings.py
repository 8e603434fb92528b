"""The spellings of one EDICT word.

EDICT writes each written form of a word on a line of its own with the same reading and the same
senses (終わる and 終る, 子供 and 子ども, 分かる, 解る, 判る and 分る read わかる), and nothing in the
file joins them. Lines of one reading whose glosses are the same, sense by sense, are taken as one
word: word_key names it, spelling_groups gathers its spellings. A reading in katakana is the same
reading as in hiragana: どきどき and ドキドキ, each a line of its own with the same senses, are one
word, which the lists count under either spelling. The JLPT levels of a listed word reach its other
spellings this way.

Python 3 standard library only.
"""

from japanese_meta import hiragana


def word_key(rec):
    """What the lines of one word share: the reading (in hiragana) and the glosses of every sense,
    in order (the tags are left out: they mark a spelling as irregular or old, 真すぐ against
    真っ直ぐ)."""
    return hiragana(rec['reading']), tuple(tuple(glosses) for _, glosses in rec['senses'])


def spelling_groups(records):
    """{word_key: [(expression, reading)] of its spellings, in file order, each once}."""
    groups = {}
    for rec in records:
        spellings = groups.setdefault(word_key(rec), [])
        pair = (rec['expression'], rec['reading'])
        if pair not in spellings:
            spellings.append(pair)
    return groups
