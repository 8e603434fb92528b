"""The per-machine cache of the generated resources.

Generated files are kept in a cache folder (KIVOMAR_RESOURCES_CACHE, else
$XDG_CACHE_HOME/kivomar-resources, else ~/.cache/kivomar-resources) under a key made of the builder's
modules, the vendored open data, the package versions and the source files' sizes and times, so a
machine builds them once and later runs only copy them into place. The verified npm downloads are
kept in its downloads folder.

Python 3 standard library only.
"""

import fcntl
import hashlib
import json
import os
import shutil
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DOWNLOADS = 'downloads'


def cache_root():
    env = os.environ.get('KIVOMAR_RESOURCES_CACHE')
    if env:
        return env
    base = os.environ.get('XDG_CACHE_HOME') or os.path.join(os.path.expanduser('~'), '.cache')
    return os.path.join(base, 'kivomar-resources')


def download_folder():
    return os.path.join(cache_root(), DOWNLOADS)


def source_fingerprint(paths):
    """Sizes and modification times of the source files, for machines without dpkg."""
    parts = []
    for path in paths:
        try:
            st = os.stat(path)
            parts.append('%s:%d:%d' % (path, st.st_size, int(st.st_mtime)))
        except OSError:
            parts.append('%s:missing' % path)
    return ';'.join(parts)


def cache_key(versions, sources):
    """The builder's modules, the vendored open data under data/, the package versions and the
    fingerprint of the source files: a change to any of them makes a new cache entry."""
    h = hashlib.sha256()
    for name in sorted(os.listdir(HERE)):
        if name.endswith('.py'):
            with open(os.path.join(HERE, name), 'rb') as f:
                h.update(name.encode() + b'\0' + f.read())
    data = os.path.join(HERE, 'data')
    for folder, dirs, files in sorted(os.walk(data)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            with open(path, 'rb') as f:
                h.update(os.path.relpath(path, HERE).encode() + b'\0' + f.read())
    h.update(json.dumps(versions, sort_keys=True).encode())
    h.update(source_fingerprint(sources).encode())
    return h.hexdigest()[:20]


def cached_build(key, versions, generate, log):
    """Returns the cache folder of this key holding a complete set of generated files, calling
    generate(folder) to make them first when it is missing. A lock keeps two builds on one machine
    from generating at once."""
    root = cache_root()
    os.makedirs(root, exist_ok=True)
    final = os.path.join(root, key)
    done = os.path.join(final, '.complete')
    if os.path.exists(done):
        return final
    with open(os.path.join(root, '.lock'), 'w') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(done):
            return final
        log('generating (once per machine; cache %s)' % final)
        t0 = time.monotonic()
        work = tempfile.mkdtemp(prefix='build-', dir=root)
        try:
            generate(work)
            with open(os.path.join(work, '.complete'), 'w') as f:
                f.write(json.dumps(versions, sort_keys=True) + '\n')
            if os.path.exists(final):
                shutil.rmtree(final)
            os.rename(work, final)
        except BaseException:
            shutil.rmtree(work, ignore_errors=True)
            raise
        # Older cache entries (earlier script versions or packages) are no longer needed; the
        # verified downloads stay.
        for name in os.listdir(root):
            path = os.path.join(root, name)
            if name not in (key, DOWNLOADS) and not name.startswith('.') and os.path.isdir(path) \
                    and not name.startswith('build-'):
                shutil.rmtree(path, ignore_errors=True)
        log('generated in %.1f s' % (time.monotonic() - t0))
    return final


def install(cache, out, files):
    """Copies the files (paths relative to both folders) from the cache folder into out, each
    through a temporary file renamed into place."""
    for rel in files:
        src = os.path.join(cache, rel)
        dst = os.path.join(out, rel)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        tmp = dst + '.tmp'
        shutil.copyfile(src, tmp)
        os.replace(tmp, dst)
