#!/usr/bin/env bash
# What the program costs while it is hidden and nothing happens, per process of its tree.
#
#   native/bench/idle.sh [--clips N] [--seconds S] [--settle S] [--test-mode] [--compare "<command line>"]
#
# Starts the built program ($BRIMEL_BUILD_DIR/brimel, default build/brimel) hidden, as a user starts
# it (--test-mode: with BRIMEL_TEST_MODE=1, as the end-to-end tests do), in throw-away folders, with
# N clips (default 10000) put into its database beforehand; waits for its start to settle (its
# page's process, then --settle seconds, default 15), then prints one row per process of its tree
# and the tree's totals:
#   CPU %      CPU time (user + system, /proc/<pid>/stat) over S seconds (default 30), % of a core;
#              the kernel counts it in clock ticks: measure longer for a finer figure
#   wake/s     context switches of the process's main thread (voluntary + involuntary), a second
#   all/s      the same summed over all of the process's threads
#   private    Private_Clean + Private_Dirty of /proc/<pid>/smaps_rollup, MiB, at the end (file
#              pages that no other process maps count as private: other WebKit programs running
#              meanwhile make it smaller)
#   dirty      Private_Dirty alone
#   PSS, RSS   from the same file, MiB
#   LLVM       whether libLLVM is mapped
# --compare runs another command line the same way (its own folders, the same display) after the
# program, and prints its table and the totals side by side. Without DISPLAY everything runs on a
# virtual display (xvfb-run) with openbox and trayer, as e2e/run.sh does. The load average is
# printed with the figures: measure on a quiet machine. Outside test mode the program forbids
# other users to read its memory: run as root, or the memory columns of its main process say "-".
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/desktop_session.sh"

seconds=30
compare=
bench_option() {
  case $1 in
    --seconds) seconds=$2; bench_taken=2 ;;
    --compare) compare=$2; bench_taken=2 ;;
  esac
}
bench_options "$@"
bench_display "$0" "$@"

ticks_per_second=$(getconf CLK_TCK)

# user + system ticks of the process $1.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  read -ra fields <<<"${stat##*) }"
  echo $((fields[11] + fields[12]))
}

# Context switches of the main thread of the process $1.
switches() {
  awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n }' "/proc/$1/task/$1/status" 2>/dev/null
}

# Context switches of every thread of the process $1.
all_switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}

# "tid name switches" of each thread of the process $1.
thread_switches() {
  local task
  for task in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "${task##*/}" "$(tr ' ' '_' 2>/dev/null <"$task/comm")" \
      "$(awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n + 0 }' "$task/status" 2>/dev/null)"
  done
}

# The name of the process $1 in the table: "main" for the program started, else its file's name.
label() {
  local name
  name=$(tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | head -n1)
  if [[ $1 == "$2" ]]; then echo "main (${name##*/})"; else echo "${name##*/}"; fi
}

# Measures the tree of the sandbox $1 over $seconds and prints its table; the totals go to the
# file $2 ("cpu wake private pss").
measure() {
  local dir=$1 totals=$2 main pid
  main=$(cat "$dir/pid")
  local -A cpu0 sw0 all0 names
  local pids=($(bench_tree "$dir"))
  for pid in "${pids[@]}"; do
    cpu0[$pid]=$(cpu_ticks "$pid") && sw0[$pid]=$(switches "$pid") && all0[$pid]=$(all_switches "$pid")
    names[$pid]=$(label "$pid" "$main")
  done
  local threads0
  threads0=$(for pid in "${pids[@]}"; do thread_switches "$pid" | sed "s|^|$pid |"; done)
  local load0
  load0=$(cut -d' ' -f1-3 /proc/loadavg)
  sleep "$seconds"
  local load1
  load1=$(cut -d' ' -f1-3 /proc/loadavg)
  {
    # Threads that ran at both ends, "tid pid name before after": one that started or ended
    # meanwhile is left out.
    local threads1 joined
    threads1=$(for pid in "${pids[@]}"; do thread_switches "$pid" | sed "s|^|$pid |"; done)
    joined=$(join -j 2 -o 0,1.1,1.3,1.4,2.4 <(sort -k2,2 <<<"$threads0") <(sort -k2,2 <<<"$threads1") 2>/dev/null)
    local -A woken
    while read -r pid count; do woken[$pid]=$count; done < <(awk '{ n[$2] += $5 - $4 } END { for (p in n) print p, n[p] }' <<<"$joined")
    printf '%-26s %8s %8s %8s %8s %9s %9s %9s %9s %5s\n' process pid 'CPU %' 'wake/s' 'all/s' private dirty PSS RSS LLVM
    for pid in "${pids[@]}"; do
      local cpu1 sw1 mem llvm=no
      cpu1=$(cpu_ticks "$pid") || { printf '%-26s %8s   (ended during the measure)\n' "${names[$pid]}" "$pid"; continue; }
      sw1=$(switches "$pid")
      mem=$(bench_memory "$pid")
      grep -q 'libLLVM' "/proc/$pid/maps" 2>/dev/null && llvm=yes
      echo "${names[$pid]}|$pid|$((cpu1 - cpu0[$pid]))|$((sw1 - sw0[$pid]))|$mem|$llvm|${woken[$pid]:-0}"
    done | awk -F'|' -v hz="$ticks_per_second" -v s="$seconds" -v totals="$totals" '
      function mib(kb) { return kb == "-" ? "-" : sprintf("%.1f", kb / 1024) }
      {
        split($5, m, " ")
        cpu = $3 / hz / s * 100; wake = $4 / s; all = $7 / s
        printf "%-26s %8s %8.3f %8.1f %8.1f %9s %9s %9s %9s %5s\n", $1, $2, cpu, wake, all, mib(m[1]), mib(m[2]), mib(m[3]), mib(m[4]), $6
        tc += cpu; tw += wake; ta += all; tp += m[1]; td += m[2]; ts += m[3]
        if (NR == 1) mw = wake
      }
      END {
        printf "%-26s %8s %8.3f %8.1f %8.1f %9.1f %9.1f %9.1f\n", "total (" NR " processes)", "", tc, tw, ta, tp / 1024, td / 1024, ts / 1024
        printf "%.3f %.1f %.1f %.1f %.1f %.1f %.1f\n", tc, mw, tw, tp / 1024, td / 1024, ts / 1024, ta > totals
      }'
    echo "threads waking more than once in ten seconds (pid, thread id, name, wake-ups a second):"
    awk -v s="$seconds" '{ rate = ($5 - $4) / s; if (rate > 0.1) printf "  %8s %8s %-18s %6.2f\n", $2, $1, $3, rate }' <<<"$joined" |
      sort -k4,4 -rn
    echo "(CPU % of one core over ${seconds} s, counted in steps of $(awk -v hz="$ticks_per_second" -v s="$seconds" \
      'BEGIN { printf "%.3f", 100 / hz / s }') %; memory in MiB; load average ${load0} before, ${load1} after)"
  }
}

# Runs a command line in a sandbox of its own, measures it and ends it.
run_one() {
  local name=$1 command=$2 fill=$3 totals=$4 dir
  dir=$(bench_sandbox "$name")
  if ((fill)); then
    echo "[bench] $name: putting $clips clips into the database" >&2
    bench_fill_database "$dir" "$clips" "$test_mode"
  fi
  bench_start "$dir" "$test_mode" "$command"
  echo "[bench] $name: settling" >&2
  bench_settle "$dir" "$settle" "$( ((fill)) && echo page)"
  echo "[bench] $name: measuring for $seconds s" >&2
  echo "== $name: $command$( ((test_mode)) && echo ' (test mode)')"
  measure "$dir" "$totals"
  bench_stop "$dir"
}

totals_dir=$(mktemp -d)
bench_sandboxes+=("$totals_dir")
run_one brimel "$(printf %q "$bench_program")" 1 "$totals_dir/brimel"
if [[ -n $compare ]]; then
  echo
  run_one compared "$compare" 0 "$totals_dir/compared"
  echo
  echo "== side by side (totals of each tree)"
  read -r c1 m1 w1 p1 d1 s1 a1 <"$totals_dir/brimel"
  read -r c2 m2 w2 p2 d2 s2 a2 <"$totals_dir/compared"
  printf '%-34s %12s %12s\n' '' brimel compared
  printf '%-34s %12s %12s\n' 'CPU % of a core' "$c1" "$c2"
  printf '%-34s %12s %12s\n' 'wake-ups/s, main thread of main' "$m1" "$m2"
  printf '%-34s %12s %12s\n' 'wake-ups/s, main threads, all' "$w1" "$w2"
  printf '%-34s %12s %12s\n' 'wake-ups/s, every thread' "$a1" "$a2"
  printf '%-34s %12s %12s\n' 'private MiB' "$p1" "$p2"
  printf '%-34s %12s %12s\n' 'dirty MiB' "$d1" "$d2"
  printf '%-34s %12s %12s\n' 'PSS MiB' "$s1" "$s2"
fi
