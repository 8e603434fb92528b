#!/usr/bin/env bash
# What the shipped resources cover, as "name: value" lines: pitch accents and frequencies on two
# lists of 5,000 frequent words (newspaper, Wikipedia), JLPT and CEFR levels, Chinese meanings,
# Taiwanese usage, the judged samples, the word map and its levels; then, from the engine's own
# lookups (kana_first_sweep, built beside the resources), the share of the JLPT N5 to N3 words and
# of the 5,000 most frequent words whose kana, alone and in a short sentence, leads with the word or
# one as frequent; and (kana_heldout_sweep) the share of the nouns, verbs and adjectives of the
# reported half's sentences, written in kana, that lead with the word meant.
# Argument: the build folder whose share/kivomar holds the resources.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build folder}
python3 "$here/../tests/coverage.py" "$build/share/kivomar"
sweep="$build/resources/kana_first_sweep"
heldout="$build/resources/kana_heldout_sweep"
for program in "$sweep" "$heldout"; do
  if [ ! -x "$program" ]; then
    echo "coverage_bench: $program is not built (ninja -C $build $(basename "$program"))" >&2
    exit 1
  fi
done
"$sweep" "$build/share/kivomar" "$here/../data/jlpt/vocabulary.tsv" "$here/../tests/wordlists/frequent5000.tsv"
"$heldout" "$build/share/kivomar" "$here/../tests/tanaka_ja/reported.txt"
