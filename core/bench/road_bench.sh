#!/usr/bin/env bash
# Latency of the lookup road on a private Xvfb desktop with the AT-SPI bus: the time from the
# release of an XTest Shift tap over 食べた in a Qt test window to the "lookup" event of the real
# hook, events loop and capture helper (median of 20 taps), with the medians of the payload's
# capture and lookup times, printed as "name: value" lines.
#   road_bench.sh <build directory>   (holding tests/road_harness, tests/road_window, bin/kivomar-capture)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: road_bench.sh <build directory>}
harness="$build/tests/road_harness"
window="$build/tests/road_window"
capture="$build/bin/kivomar-capture"
for f in "$harness" "$window" "$capture"; do
  [ -x "$f" ] || { echo "road_bench: $f is missing" >&2; exit 1; }
done
export KIVOMAR_LOG=${KIVOMAR_LOG:-error}
exec "$here/../../scripts/test-session" --desktop \
  python3 "$here/../tests/road_e2e/road_e2e.py" "$harness" "$capture" "$window" --bench 20
