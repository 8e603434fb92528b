"""Yomitan dictionary archives (format 3), as the application imports them: a zip file holding
index.json (title, revision, author, description, attribution) and the banks of rows, split into
numbered JSON files (term_bank_1.json, tag_bank_1.json, kanji_bank_1.json, term_meta_bank_1.json).

The members carry a fixed time stamp, so equal rows give byte-identical archives.

Python 3 standard library only.
"""

import json
import os
import zipfile

BANK_SIZE = 10000
# Fixed time stamp of the archive members, so equal input gives equal archives.
ZIP_DATE = (2021, 2, 3, 0, 0, 0)


def _dump(value):
    return json.dumps(value, ensure_ascii=False, separators=(',', ':'))


def write_archive(path, index, banks):
    """Writes a format-3 Yomitan archive: index.json, then the banks as (prefix, rows) in order,
    each split into files of BANK_SIZE rows named prefix + N + '.json' from 1."""
    tmp = path + '.tmp'
    with zipfile.ZipFile(tmp, 'w', zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        def add(name, data):
            info = zipfile.ZipInfo(name, date_time=ZIP_DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data.encode('utf-8'), compresslevel=6)
        add('index.json', json.dumps(index, ensure_ascii=False, indent=2))
        for prefix, rows in banks:
            for n, start in enumerate(range(0, len(rows), BANK_SIZE), 1):
                add('%s%d.json' % (prefix, n), _dump(rows[start:start + BANK_SIZE]))
    os.replace(tmp, path)


def archive_index(title, revision, description, attribution, author, url):
    return {
        'title': title,
        'format': 3,
        'revision': revision,
        'sequenced': False,
        'author': author,
        'url': url,
        'description': description,
        'attribution': attribution,
    }
