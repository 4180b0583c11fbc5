#!/usr/bin/env bash
# Boot figure: starts the development backend, runs the shell ten times to "Ready" (loopback, no
# splash video) and prints min / median / max of the wall time from process start and of the CPU
# time to Ready, and of the resident memory in the lobby. Uses the release build (built if needed).
# Usage: scripts/bench-boot.sh [runs]   (MERVALO_BENCH_NO_BUILD=1 skips the build step;
# MERVALO_BENCH_TIMELINE=1 also prints the log of the first run with each line's wall time from
# process start and CPU time, for finding where a boot spends them)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10}"
if [ -z "${MERVALO_BENCH_NO_BUILD:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target mervalo-shell mervalo-devserver sample_games >/dev/null
fi

source scripts/lib/backend.sh
work="$(mktemp -d)"
cleanup() {
  stop_backend
  [ -n "${MERVALO_BENCH_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

start_backend build/release/devserver/mervalo-devserver --module build/release/modules/libsample_games.so
# An empty read-only data folder: no splash video.
export MERVALO_STREAMING_ASSETS="$work/streaming-assets"
mkdir -p "$MERVALO_STREAMING_ASSETS"

walls=() cpus=() rss=()
for i in $(seq 1 "$runs"); do
  export MERVALO_DATA_DIR="$work/data-$i"  # a first boot each time: nothing cached
  start=$(date +%s%N)
  line="$(MERVALO_LOG_TIMES=1 timeout 30 build/release/app/mervalo-shell --until-ready 2>"$work/shell-$i.log" |
    grep '^ready_unix_ns=' || true)"
  [ -n "$line" ] || { echo "run $i never reached Ready:"; tail -20 "$work/shell-$i.log"; exit 1; }
  ready=$(sed 's/.*ready_unix_ns=\([0-9]*\).*/\1/' <<<"$line")
  walls+=("$(awk -v a="$start" -v b="$ready" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')")
  if [ "$i" = 1 ] && [ -n "${MERVALO_BENCH_TIMELINE:-}" ]; then
    echo "timeline of run 1 (ms from process start, CPU ms so far):"
    # "[info 1798813296.035913 cpu=12.34ms] text" -> "   41.2  cpu  12.3  info text"
    awk -v a="$start" '
      match($0, /^\[[a-z]+ [0-9]+\.[0-9]+ cpu=[0-9.]+ms\] /) {
        split(substr($0, 2, RLENGTH - 3), f, " ")
        sub(/^cpu=/, "", f[3]); sub(/ms$/, "", f[3])
        split(f[2], t, ".")
        wall = (t[1] - substr(a, 1, 10)) * 1000 + (t[2] / 1000 - substr(a, 11) / 1e6)
        printf "%9.1f  cpu %6.1f  %-5s %s\n", wall, f[3], f[1], substr($0, RLENGTH + 1)
      }' "$work/shell-$i.log"
  fi
  cpus+=("$(sed 's/.*cpu_ms=\([0-9.]*\).*/\1/' <<<"$line")")
  rss+=("$(awk -v k="$(sed 's/.*rss_kb=\([0-9]*\).*/\1/' <<<"$line")" 'BEGIN { printf "%.1f", k / 1024 }')")
done

summary() {
  local name="$1" unit="$2"
  shift 2
  printf '%s\n' "$@" | sort -g | awk -v name="$name" -v unit="$unit" '
    { v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%-22s min %7.1f  median %7.1f  max %7.1f %s\n", name, v[1], m, v[NR], unit }'
}
echo "boot to Ready over $runs runs (loopback, no splash):"
summary "wall from start" ms "${walls[@]}"
summary "CPU time" ms "${cpus[@]}"
summary "resident in lobby" MB "${rss[@]}"
