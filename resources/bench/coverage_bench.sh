#!/usr/bin/env bash
# What the shipped resources cover, as "name: value" lines: pitch accents and frequencies on two
# lists of 5,000 frequent words (newspaper, Wikipedia), JLPT and CEFR levels, Chinese meanings,
# Taiwanese usage, the judged samples, the word map and its levels.
# Argument: the build folder whose share/kivomar holds the resources.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/../tests/coverage.py" "${1:?build folder}/share/kivomar"
