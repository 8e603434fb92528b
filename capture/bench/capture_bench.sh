#!/usr/bin/env bash
# kivomar-capture on the Qt test window, in a private Xvfb desktop with the AT-SPI bus: the median
# of 5 starts (until the helper answers a ping, with the time it spent connecting to the
# accessibility bus) and of the first answer after each, the resident memory of a helper asked
# nothing (4 s after its start, with the display and without one), before and after the first text
# recognition (which loads the recogniser) and the load's time, the first recognition beside the
# ones after it, also with the helper on one CPU that five busy loops share, and the latency of 20
# requests through the accessibility path and through text recognition, printed as "name: value"
# lines.
# Works on any build folder, the sanitizer one of scripts/test too.
#   capture_bench.sh <build directory>   (holding bin/kivomar-capture and tests/capture_test_window)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: capture_bench.sh <build directory>}
capture="$build/bin/kivomar-capture"
window="$build/tests/capture_test_window"
for f in "$capture" "$window"; do
  [ -x "$f" ] || { echo "capture_bench: $f is missing" >&2; exit 1; }
done
exec "$here/../../scripts/test-session" --desktop python3 "$here/capture_bench.py" "$capture" "$window"
