#!/usr/bin/env bash
# The page's memory while clips arrive through the loopback API, as from the browser extension,
# with the program started as a user starts it (outside test mode, the window hidden).
#
#   native/bench/posted_clips_memory.sh [--clips N] [--step K] [--settle S]
#
# Starts the built program ($BRIMEL_BUILD_DIR/brimel, default build/brimel) in throw-away folders
# with an empty history and a known extension secret (put into its settings before the start,
# from where the program moves it into its secrets file), waits for its page's process and
# --settle seconds (default 15), then posts N clips (default 20000) with POST /clip, K at a time
# (default 2000) over one kept connection, and prints after each K, and once more 30 s after the
# last, the private memory (Private_Clean + Private_Dirty of smaps_rollup) and RSS of the web
# process and of the main process, in MiB.
# Without DISPLAY it runs on a virtual display (xvfb-run) with openbox and trayer.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"

# --clips is the number posted here: the history starts empty.
clips=20000
step=2000
bench_option() {
  case $1 in
    --step) step=$2; bench_taken=2 ;;
  esac
}
bench_options "$@"
[[ $step =~ ^[1-9][0-9]*$ ]] || bench_fail "--step wants a number of clips above 0, not \"$step\""
bench_display "$0" "$@"

secret=bench-$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
dir=$(bench_sandbox posted)
echo "[bench] making the program's database" >&2
bench_fill_database "$dir" 0 0
rm -f "$dir/home/.local/share/com.pellovara.brimel/brimel_vault.hold"
sqlite3 "$(bench_database "$dir" 0)" "INSERT OR REPLACE INTO settings (key, value) VALUES ('extension_secret', '$secret');" ||
  bench_fail "the secret could not be put into the settings"
bench_start "$dir" 0 "$(printf %q "$bench_program")"
echo "[bench] settling" >&2
bench_settle "$dir" "$settle" page
main=$(cat "$dir/pid")
web=$(ps -o pid=,comm= --ppid "$main" | awk '/WebKitWeb/ { print $1; exit }')
[[ -n $web ]] || bench_fail "no web process"

# "<private> MiB, RSS <rss> MiB" of the process $1.
private_and_rss() {
  bench_memory "$1" | awk '{ printf "private %.1f MiB, RSS %.1f MiB", $1 / 1024, $4 / 1024 }'
}
show() {
  printf '%s%6d posted: web process %s; main %s\n' "${2:-}" "$1" "$(private_and_rss "$web")" "$(private_and_rss "$main")"
}

show 0
for ((posted = 0; posted < clips; posted += step)); do
  count=$((clips - posted < step ? clips - posted : step))
  # One kept connection for each step's posts, as the browser extension keeps one.
  python3 - "$posted" "$count" "$secret" <<'PY' || bench_fail "the posts failed (the program's log: $(bench_log "$dir"))"
import http.client, json, sys

first, count, secret = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
connection = http.client.HTTPConnection("127.0.0.1", 47891, timeout=30)
for n in range(first + 1, first + count + 1):
    body = json.dumps({"content": f"posted clip {n} from https://example.org/{n}", "source_url": None})
    connection.request("POST", "/clip", body, {"content-type": "application/json", "x-brimel-secret": secret})
    answer = connection.getresponse()
    text = answer.read()
    if answer.status != 201:
        sys.exit(f"POST /clip answered {answer.status}: {text.decode(errors='replace')}")
PY
  show $((posted + count))
done
# What stays once the page has had time to collect its garbage.
sleep 30
show "$clips" "after 30 s at rest: "
echo "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
