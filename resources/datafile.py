"""The reviewed data files beside the builder (data/japanese_chinese, data/antonyms): tab-separated
lines, # starting a comment. Python 3 standard library only."""


def tsv_lines(path, error, what):
    """[(line number, fields)] of the file's lines that are neither blank nor comments; a file that
    cannot be read raises error('cannot read the {what} ...')."""
    try:
        with open(path, encoding='utf-8') as f:
            lines = f.read().split('\n')
    except OSError as e:
        raise error('cannot read the %s %s: %s' % (what, path, e))
    return [(number, line.split('\t')) for number, line in enumerate(lines, 1)
            if line.strip() and not line.startswith('#')]
