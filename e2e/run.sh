#!/usr/bin/env bash
# Runs the end-to-end tests: the real program on an X display with a window manager (openbox) and a
# tray (trayer), driven through WebKitWebDriver from node's test runner. Without DISPLAY the run
# gets a virtual display of its own (xvfb-run); it has a session bus of its own when dbus-daemon
# is there. Arguments: test files to run instead of all of e2e/tests/.
#
# Screenshots and logs go to $BRIMEL_BUILD_DIR/e2e-output (default build/e2e-output).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
export BRIMEL_BUILD_DIR=${BRIMEL_BUILD_DIR:-$root/build}

# Runs from other clones on this machine would share the program's fixed loopback port: one at a
# time. The lock is held by flock itself (-o), not by the run's children, so that a display, a
# driver or a program left behind by a killed run holds nothing.
if [[ -z ${BRIMEL_E2E_LOCKED:-} ]]; then
  export BRIMEL_E2E_LOCKED=1
  lock=${TMPDIR:-/tmp}/brimel-e2e.lock
  if ! flock -n "$lock" true; then echo "[e2e] waiting for another end-to-end run on this machine to finish"; fi
  exec flock -o "$lock" bash "$here/run.sh" "$@"
fi

if [[ -z ${BRIMEL_E2E_READY:-} ]]; then
  if [[ ! -x $BRIMEL_BUILD_DIR/brimel ]]; then
    echo "[e2e] $BRIMEL_BUILD_DIR/brimel is missing: run scripts/build first" >&2
    exit 1
  fi
  # npm ci again when the lock file is not the one node_modules was installed from.
  lock_stamp=$here/node_modules/.brimel-lock.sha256
  lock_sum=$(sha256sum "$here/package-lock.json" | cut -d' ' -f1)
  if [[ ! -d $here/node_modules || ! -f $lock_stamp || $(cat "$lock_stamp") != "$lock_sum" ]]; then
    echo "[e2e] installing the harness's packages (npm ci)"
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$lock_sum" >"$lock_stamp"
  fi
  # A run that was killed while the page was tested without dist/ left it aside: put it back.
  if [[ -d $root/dist.e2e-away ]]; then
    if [[ -e $root/dist ]]; then rm -rf "$root/dist.e2e-away"; else mv "$root/dist.e2e-away" "$root/dist"; fi
  fi
  export BRIMEL_E2E_READY=1
  # The screen is larger than the 1200x800 window so that the window manager never shrinks it.
  if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash "$here/run.sh" "$@"
  fi
fi

out=$BRIMEL_BUILD_DIR/e2e-output
rm -rf "$out"
mkdir -p "$out"
export BRIMEL_E2E_OUTPUT=$out
# No accessibility bus. WEBKIT_DISABLE_COMPOSITING_MODE is left unset: with it, this WebKitGTK
# never answers a WebDriver screenshot (without it, element screenshots come out black: take
# whole-window screenshots).
export GTK_A11Y=none NO_AT_BRIDGE=1

helpers=()
stop_helpers() {
  local pid
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${helpers[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_helpers EXIT

# Waits up to 20 s for a command to succeed.
wait_until() {
  local what=$1 i
  shift
  for ((i = 0; i < 200; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "[e2e] $what did not come up" >&2
  return 1
}

# A session bus of our own (what dbus-run-session gives), its chatter in a log.
if command -v dbus-daemon >/dev/null 2>&1; then
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$out/dbus-address" 2>"$out/dbus.log" &
  helpers+=($!)
  wait_until "the session bus" test -s "$out/dbus-address"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$out/dbus-address")
  export DBUS_SESSION_BUS_ADDRESS
fi

openbox --sm-disable >"$out/openbox.log" 2>&1 &
helpers+=($!)
wait_until "openbox" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"

trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true \
  --SetPartialStrut true --transparent false >"$out/trayer.log" 2>&1 &
helpers+=($!)
wait_until "trayer" xdotool search --classname '^panel$'

port=$(node -e "const s = require('net').createServer(); s.listen(0, '127.0.0.1', () => { console.log(s.address().port); s.close(); });")
WebKitWebDriver --host=127.0.0.1 --port="$port" >"$out/webdriver.log" 2>&1 &
helpers+=($!)
export BRIMEL_WEBDRIVER_URL=http://127.0.0.1:$port
wait_until "WebKitWebDriver" node -e "fetch(process.env.BRIMEL_WEBDRIVER_URL + '/status').then(r => r.json()).then(s => process.exit(s.value && s.value.ready ? 0 : 1), () => process.exit(1))"

tests=()
if (($#)); then
  for file in "$@"; do tests+=("$(realpath "$file")"); done
else
  tests=("$here"/tests/*.test.mjs)
fi
# The tests share one display, one tray and one loopback port: run the files one after another
# (a node without --test-concurrency runs each file on its own).
set +e
status=0
cd "$here"
# A benchmark (bench/) is a plain script that prints its figures.
if ((${#tests[@]} == 1)) && [[ ${tests[0]} == "$here"/bench/* ]]; then
  node "${tests[0]}" || status=$?
elif node --help | grep -q -- '--test-concurrency'; then
  node --test --test-concurrency=1 "${tests[@]}" || status=$?
else
  for file in "${tests[@]}"; do node --test "$file" || status=$?; done
fi
set -e
exit "$status"
