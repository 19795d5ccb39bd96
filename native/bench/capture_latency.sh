#!/usr/bin/env bash
# How long a copy made in another program takes to become a clip.
#
#   native/bench/capture_latency.sh [--copies N] [--clips N] [--settle S] [--test-mode]
#
# Starts the built program ($BRIMEL_BUILD_DIR/brimel, default build/brimel) hidden, as a user starts
# it (--test-mode: in test mode), in throw-away folders, with --clips clips (default 10000) in its
# database beforehand, waits for its start to settle (--settle seconds after its page's process
# starts, default 15), then copies N distinct texts (default 50) with xclip, a random pause of 0.2
# to 1 s between copies, and for each times from the start of xclip until the clip is in the
# database (sqlite3 asked every 2 ms): xclip's own start, until it takes the clipboard, is part of it.
# Prints the median, the 95th percentile, the fastest and the slowest. Without DISPLAY it runs on
# a virtual display (xvfb-run) with openbox and trayer, as e2e/run.sh does.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"

copies=50
bench_option() {
  if [[ $1 == --copies ]]; then copies=$2; bench_taken=2; fi
}
bench_options "$@"
command -v xclip >/dev/null || bench_fail "xclip is missing"
bench_display "$0" "$@"

bench_start_copying latency
dir=$bench_dir

# Whether the text $1 is among the newest clips.
captured() {
  local answer
  echo "SELECT count(*) FROM (SELECT content FROM clips ORDER BY rowid DESC LIMIT 5) WHERE content = '$1';" >&"${DB[1]}"
  read -r -u "${DB[0]}" answer && ((answer > 0))
}

latencies=()
missed=0
owners=()
echo "[bench] copying $copies texts" >&2
for ((i = 1; i <= copies; i++)); do
  pause "0.$((200 + RANDOM % 800))"
  text="capture latency $i $RANDOM$RANDOM"
  start=${EPOCHREALTIME/./}
  printf %s "$text" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
  owners+=($!)
  while :; do
    if captured "$text"; then
      latencies+=($((${EPOCHREALTIME/./} - start)))
      break
    fi
    if ((${EPOCHREALTIME/./} - start > 10000000)); then
      missed=$((missed + 1))
      break
    fi
    pause 0.002
  done
done
for pid in "${owners[@]}"; do kill "$pid" 2>/dev/null || true; done

((${#latencies[@]})) || bench_fail "no copy became a clip within 10 s (the program's log: $(bench_log "$dir"))"
printf '%s\n' "${latencies[@]}" | sort -n | awk -v missed="$missed" -v clips="$clips" '
  { v[NR] = $1 / 1000 }
  END {
    p95 = int(NR * 0.95 + 0.999); if (p95 > NR) p95 = NR
    median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "copies captured: %d (not within 10 s: %d), %d clips in the database before\n", NR, missed, clips
    printf "median %.1f ms, p95 %.1f ms, fastest %.1f ms, slowest %.1f ms\n", median, v[p95], v[1], v[NR]
  }'
echo "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
