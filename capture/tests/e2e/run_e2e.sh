#!/usr/bin/env bash
# End-to-end test of kivomar-capture on a real X11 desktop: a private Xvfb display, a D-Bus
# session bus with the AT-SPI accessibility bus, a Qt test window with accessibility on, and the
# real helper fed request lines on its standard input (the checks are in e2e_driver.py).
#   run_e2e.sh <kivomar-capture> <capture_test_window> [driver arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
capture=$1
window=$2
shift 2
exec "$here/desktop_session.sh" python3 "$here/e2e_driver.py" "$capture" "$window" "$@"
