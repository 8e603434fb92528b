#!/usr/bin/env bash
# Runs a command inside a throw-away desktop: Xvfb on a display number the server picks itself,
# a private D-Bus session bus and the AT-SPI bus launcher. Everything started here is stopped
# when the command ends. XDG_RUNTIME_DIR points at a fresh private folder.
#   desktop_session.sh <command> [arguments...]
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/kivomar-capture-e2e.XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes the display number it chose on the descriptor given by -displayfd. Servers started at
# the same moment by parallel tests can race for one number and the loser stops with "server already
# running": such a start is tried again, a few times.
display=""
for attempt in 1 2 3 4 5; do
  exec {dfd}<> <(:)
  Xvfb -displayfd "$dfd" -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # A loaded machine can take a while to start a server: wait up to 60 s, unless it stopped.
  for _ in $(seq 1 600); do
    if read -r -t 0.1 -u "$dfd" display && [ -n "$display" ]; then break; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
  done
  exec {dfd}>&-
  [ -n "$display" ] && break
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  sleep "0.$((RANDOM % 9 + 1))"
done
if [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
mkdir -m 0700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
export NO_AT_BRIDGE=0

# Inside the session bus: start the accessibility bus first, then the command.
exec_in_bus() {
  dbus-run-session -- bash -c '
    set -e
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    trap "kill $launcher 2>/dev/null || true" EXIT
    # Wait until the accessibility bus answers.
    for _ in $(seq 1 600); do
      if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; then break; fi
      sleep 0.05
    done
    "$@"
  ' bash "$@"
}
exec_in_bus "$@"
