#!/usr/bin/env bash
# How long a large text copied in another program takes to become a clip.
#
#   native/bench/large_copy.sh [--rounds N] [--sizes "BYTES ..."] [--clips N] [--settle S] [--test-mode]
#
# Starts the built program ($BRIMEL_BUILD_DIR/brimel, default build/brimel) hidden, as a user starts
# it (--test-mode: in test mode), in throw-away folders, with --clips clips (default 10000) in its
# database beforehand, waits for its start to settle (--settle seconds after its page's process
# starts, default 15), then, for N rounds (default 5), copies one new text of each size (default
# 1.5 MB, 3 MB and 10 MB: above 1 MiB xclip hands a text over in pieces) with xclip, a random pause
# of 0.2 to 1 s between copies, and times from the start of xclip until the clip is in the database
# (sqlite3 asked every 2 ms). A stored clip must hold the copied bytes (length and hash); a copy
# not stored within 30 s, or stored otherwise, ends the benchmark with an error.
# Prints the median and the slowest time of each size. Without DISPLAY it runs on a virtual
# display (xvfb-run) with openbox and trayer, as e2e/run.sh does.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"

rounds=5
sizes="1500000 3000000 10000000"
bench_option() {
  case $1 in
    --rounds) rounds=$2; bench_taken=2 ;;
    --sizes) sizes=$2; bench_taken=2 ;;
  esac
}
bench_options "$@"
command -v xclip >/dev/null || bench_fail "xclip is missing"
bench_display "$0" "$@"

bench_start_copying large-copy
dir=$bench_dir
# Asks one question whose answer is one line (an empty one for none: sqlite3 prints no line for no
# row, and the read would wait for ever).
ask() {
  local answer
  echo "$1" >&"${DB[1]}"
  read -r -u "${DB[0]}" answer
  echo "$answer"
}

# A text file of exactly $2 bytes whose first line, $3, no other copy has: prose of short words in
# lines with CR LF ends. (Its words, few and repeated, keep the full-text index's share of the time
# to what a text of a user's usually costs; a log of unique numbers costs it several times more.)
make_text() {
  # awk stops by itself: a write to a closed pipe need not end it.
  { printf '%s\r\n' "$3"; awk -v size="$2" 'BEGIN {
      srand()
      n = split("the clipboard keeps every copy while notes grow into long reports about meetings budgets " \
        "travel plans and small details worth keeping", w, " ")
      while (written < size) {
        line = ""
        for (k = 6 + int(rand() * 12); k > 0; k--) line = line w[1 + int(rand() * n)] (k > 1 ? " " : ".\r\n")
        printf "%s", line
        written += length(line)
      }
    }'; } | head -c "$2" >"$1"
}

declare -A times
owner=
last_rowid=$(ask "SELECT coalesce(max(rowid), 0) FROM clips;")
echo "[bench] copying $rounds rounds of $sizes bytes" >&2
for ((round = 1; round <= rounds; round++)); do
  for size in $sizes; do
    marker="large copy $round of $size bytes $RANDOM$RANDOM"
    make_text "$dir/text" "$size" "$marker"
    pause "0.$((200 + RANDOM % 800))"
    start=${EPOCHREALTIME/./}
    xclip -quiet -selection clipboard -i "$dir/text" >/dev/null 2>&1 &
    owner=$!
    bench_helpers+=("$owner")
    # Only rows newer than the last copy's are looked at: their content is read once, when found.
    while :; do
      found=$(ask "SELECT coalesce((SELECT rowid || ' ' || length(CAST(content AS BLOB)) FROM clips
        WHERE rowid > $last_rowid AND substr(content, 1, ${#marker}) = '$marker'), '');")
      [[ -n $found ]] && break
      if ((${EPOCHREALTIME/./} - start > 30000000)); then
        bench_fail "the $size-byte copy of round $round was never stored within 30 s" \
          "(the program's log: $(bench_log "$dir"))"
      fi
      pause 0.002
    done
    elapsed=$((${EPOCHREALTIME/./} - start))
    kill "$owner" 2>/dev/null || true
    last_rowid=${found%% *}
    stored=${found#* }
    ((stored == size)) || bench_fail "the $size-byte copy of round $round was stored with $stored bytes"
    wanted=$(sqlite3 :memory: "SELECT hex(sha3(readfile('$dir/text'), 256));")
    hash=$(ask "SELECT coalesce((SELECT hex(sha3(content, 256)) FROM clips WHERE rowid = $last_rowid), '');")
    [[ $hash == "$wanted" ]] ||
      bench_fail "the $size-byte copy of round $round was stored with other bytes"
    times[$size]+="$elapsed "
  done
done

echo "$clips clips in the database before; each size copied $rounds times"
for size in $sizes; do
  printf '%s\n' ${times[$size]} | sort -n | awk -v size="$size" '
    { v[NR] = $1 / 1000 }
    END {
      median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%d bytes: median %.1f ms, slowest %.1f ms\n", size, median, v[NR]
    }'
done
echo "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
