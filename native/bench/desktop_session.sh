# What the desktop benchmarks share (sourced by idle.sh, capture_latency.sh and large_copy.sh, not
# run itself): a display with a window manager and a tray, throw-away folders for one run of a
# program (as e2e/lib/session.mjs makes them), a database filled with clips beforehand, the start
# and stop of a program there, and the processes of its tree.
#
# BRIMEL_BUILD_DIR names the build (default build/); the program is $BRIMEL_BUILD_DIR/brimel.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BRIMEL_BUILD_DIR=${BRIMEL_BUILD_DIR:-$bench_root/build}
bench_program=$BRIMEL_BUILD_DIR/brimel
# The programs' output, one file per sandbox.
bench_output=$BRIMEL_BUILD_DIR/bench-output
bench_helpers=()
bench_sandboxes=()

bench_fail() {
  echo "[bench] $*" >&2
  exit 1
}

# The options the desktop benchmarks take, into clips, settle and test_mode (their defaults: 10000, 15 s
# and off); any other is handed to the calling script's bench_option, which sets bench_taken to
# the words it used, or leaves it 0 for an option it does not know. --help prints the header.
clips=10000
settle=15
test_mode=0
bench_options() {
  while (($#)); do
    bench_taken=0
    case $1 in
      --clips) clips=$2; bench_taken=2 ;;
      --settle) settle=$2; bench_taken=2 ;;
      --test-mode) test_mode=1; bench_taken=1 ;;
      -h | --help) sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
      *) bench_option "$@" ;;
    esac
    ((bench_taken)) || bench_fail "unknown argument: $1 (see --help)"
    shift "$bench_taken"
  done
  [[ -x $bench_program ]] || bench_fail "$bench_program is missing: build it first"
}

# Waits up to $1 tenths of a second for a command to succeed.
bench_wait_until() {
  local tenths=$1 i
  shift
  for ((i = 0; i < tenths; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

bench_cleanup() {
  local pid dir
  for dir in "${bench_sandboxes[@]}"; do bench_stop "$dir"; done
  for pid in "${bench_helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${bench_helpers[@]}"; do wait "$pid" 2>/dev/null || true; done
}

# Without DISPLAY the calling script runs again under xvfb-run (pass it "$0" "$@"); on the display,
# a session bus, openbox and trayer of its own are started, as e2e/run.sh does.
bench_display() {
  if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash "$@"
  fi
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM
  export GTK_A11Y=none NO_AT_BRIDGE=1
  local logs=$bench_output
  mkdir -p "$logs"
  if command -v dbus-daemon >/dev/null 2>&1; then
    rm -f "$logs/dbus-address"
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$logs/dbus-address" >"$logs/dbus.log" 2>&1 &
    bench_helpers+=($!)
    bench_wait_until 200 test -s "$logs/dbus-address" || bench_fail "the session bus did not come up"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$logs/dbus-address")
    export DBUS_SESSION_BUS_ADDRESS
  fi
  if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    openbox --sm-disable >/dev/null 2>&1 &
    bench_helpers+=($!)
    bench_wait_until 200 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" ||
      bench_fail "openbox did not come up"
  fi
  if ! xdotool search --classname '^panel$' >/dev/null 2>&1; then
    trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true \
      --SetPartialStrut true --transparent false >/dev/null 2>&1 &
    bench_helpers+=($!)
    bench_wait_until 200 xdotool search --classname '^panel$' || bench_fail "trayer did not come up"
  fi
}

# Makes the folders of one run and prints their root. Every process started there carries
# BRIMEL_BENCH_SANDBOX=<root>, which finds the whole tree (children re-parented included).
bench_sandbox() {
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/brimel-bench-$1-XXXXXX")
  mkdir -p "$dir/home/.local/share" "$dir/home/.config" "$dir/home/.cache" "$dir/tmp"
  echo "$dir"
}

# The file that takes the output of what runs in the sandbox $1.
bench_log() { echo "$bench_output/$(basename "$1").log"; }

# Starts a command line in the sandbox $1, in the background, its output in its log; its pid
# goes to $1/pid (the program itself: the shell execs it). $2: 1 for test mode.
bench_start() {
  local dir=$1 test_mode=$2 command=$3
  bench_sandboxes+=("$dir")
  (
    export HOME=$dir/home XDG_DATA_HOME=$dir/home/.local/share XDG_CONFIG_HOME=$dir/home/.config
    export XDG_CACHE_HOME=$dir/home/.cache TMPDIR=$dir/tmp BRIMEL_BENCH_SANDBOX=$dir
    export BRIMEL_DISABLE_UPDATER=1 MESA_SHADER_CACHE_DISABLE=true
    if ((test_mode)); then export BRIMEL_TEST_MODE=1; else unset BRIMEL_TEST_MODE; fi
    mkdir -p "$bench_output"
    exec bash -c "exec $command" >>"$(bench_log "$dir")" 2>&1
  ) &
  echo $! >"$dir/pid"
}

# The state letter of the process $1 (empty once it is gone).
bench_state() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  echo "${stat%% *}"
}

# The live processes whose environment carries the sandbox $1's mark, the program first.
bench_tree() {
  local dir=$1 main pid
  main=$(cat "$dir/pid" 2>/dev/null || true)
  for pid in $main $(grep -lsazxF "BRIMEL_BENCH_SANDBOX=$dir" /proc/[0-9]*/environ | cut -d/ -f3 | sort -n); do
    # Zombies: ended, not yet waited for.
    [[ $(bench_state "$pid") =~ ^[^ZX]$ ]] && echo "$pid"
  done | awk '!seen[$0]++'
}

bench_tree_gone() { [[ -z $(bench_tree "$1") ]]; }

# "private dirty PSS RSS" of the process $1, in kB ("- - - -" when it may not be read); private is
# Private_Clean + Private_Dirty of its smaps_rollup.
bench_memory() {
  cat "/proc/$1/smaps_rollup" 2>/dev/null |
    awk '/^Private_(Clean|Dirty):/ { p += $2 } /^Private_Dirty:/ { d = $2 } /^Pss:/ { pss = $2 } /^Rss:/ { rss = $2 }
         END { if (NR) print p + 0, d + 0, pss + 0, rss + 0; else print "- - - -" }'
}

bench_has_page_process() { ps -o comm= --ppid "$(cat "$1/pid")" | grep -q WebKitWeb; }

# Ends the run in the sandbox $1 (SIGTERM, then SIGKILL for what is left after 10 s) and removes it.
bench_stop() {
  local dir=$1 main pid
  [[ -d $dir ]] || return 0
  main=$(cat "$dir/pid" 2>/dev/null || true)
  if [[ -n $main ]]; then kill -TERM "$main" 2>/dev/null || true; fi
  if ! bench_wait_until 100 bench_tree_gone "$dir"; then
    for pid in $(bench_tree "$dir"); do kill -KILL "$pid" 2>/dev/null || true; done
  fi
  if [[ -n $main ]]; then wait "$main" 2>/dev/null || true; fi
  rm -rf "$dir"
}

# The database of the program run in the sandbox $1, in test mode when $2 is 1.
bench_database() {
  if (($2)); then echo "$1/tmp/brimel-e2e/brimel.db"; else echo "$1/home/.local/share/com.pellovara.brimel/brimel.db"; fi
}

# Gives the sandbox $1 a database holding $2 text clips, for a run in test mode when $3 is 1: the
# program starts once to make it (its own schema), ends, and the clips go in with sqlite3. The
# history limit is raised above the count, so that a capture does not trim the history.
bench_fill_database() {
  local dir=$1 clips=$2 test_mode=$3 db main
  db=$(bench_database "$dir" "$test_mode")
  bench_start "$dir" "$test_mode" "$(printf %q "$bench_program")"
  bench_wait_until 600 sqlite3 "$db" "SELECT 1 FROM settings WHERE key = 'sync_device_id'" ||
    bench_fail "the program made no database (its log: $(bench_log "$dir"))"
  # The page's process is up too when the program is fully started: end it only then.
  bench_wait_until 600 bench_has_page_process "$dir" || true
  main=$(cat "$dir/pid")
  kill -TERM "$main"
  wait "$main" 2>/dev/null || true
  bench_wait_until 100 bench_tree_gone "$dir" || true
  sqlite3 "$db" <<SQL || bench_fail "the clips could not be put into $db"
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $clips)
INSERT INTO clips (id, content, content_type, project_id, source_app, created_at)
SELECT printf('bench-%08d', i),
       'Clip ' || i || ' of the benchmark: ' || hex(randomblob(24)),
       'text', 'inbox', 'bench',
       CAST(strftime('%s', 'now') AS INTEGER) * 1000 - i * 1000
FROM n WHERE i <= $clips;
INSERT OR REPLACE INTO settings (key, value) VALUES ('history_limit', '$((clips + 100000))');
COMMIT;
SQL
}

# Lets the run in the sandbox $1 settle: with $3 = page, first waits for the program's page
# process; then $2 seconds more.
bench_settle() {
  local dir=$1 seconds=$2 what=${3:-}
  if [[ $what == page ]]; then
    bench_wait_until 600 bench_has_page_process "$dir" ||
      bench_fail "the program's page process did not start (its log: $(bench_log "$dir"))"
  fi
  sleep "$seconds"
  [[ -n $(bench_tree "$dir") ]] || bench_fail "the program ended at start (its log: $(bench_log "$dir"))"
}

# Starts the program as the capture benchmarks do, in a new sandbox ($1 names it) holding $clips
# clips, and waits for its start to settle; the sandbox goes to bench_dir. Then one sqlite3
# answers every question (coprocess DB), and `pause S` waits without a process each, on a FIFO
# nobody writes to.
bench_start_copying() {
  bench_dir=$(bench_sandbox "$1")
  echo "[bench] putting $clips clips into the database" >&2
  bench_fill_database "$bench_dir" "$clips" "$test_mode"
  bench_start "$bench_dir" "$test_mode" "$(printf %q "$bench_program")"
  echo "[bench] settling" >&2
  bench_settle "$bench_dir" "$settle" page
  coproc DB { sqlite3 -batch "$(bench_database "$bench_dir" "$test_mode")"; }
  bench_helpers+=("$DB_PID")
  mkfifo "$bench_dir/pause"
  exec {bench_pause_fd}<>"$bench_dir/pause"
}
pause() { read -r -t "$1" -u "$bench_pause_fd" _ || true; }
