#!/usr/bin/env bash
# The lookup road end to end on a real X11 desktop: a private Xvfb display, a D-Bus session bus
# with the AT-SPI bus (the capture helper's desktop session script), the road harness with the
# real input hook and capture helper, and a Qt window showing 食べた (checks in road_e2e.py).
#   run_road_e2e.sh <road_harness> <kivomar-capture> <road_window> [--bench N]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
session="$here/../../../capture/tests/e2e/desktop_session.sh"
exec "$session" python3 "$here/road_e2e.py" "$@"
