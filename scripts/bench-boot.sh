#!/usr/bin/env bash
# Boot figure: starts the development backend, runs the shell ten times to "Ready" (loopback, no
# splash video) and prints min / median / max of the wall time from process start and of the CPU
# time to Ready, and of the resident memory in the lobby. Uses the release build (built if needed).
# Usage: scripts/bench-boot.sh [runs]   (MERVALO_BENCH_NO_BUILD=1 skips the build step)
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
  line="$(timeout 30 build/release/app/mervalo-shell --until-ready 2>"$work/shell-$i.log" |
    grep '^ready_unix_ns=' || true)"
  [ -n "$line" ] || { echo "run $i never reached Ready:"; tail -20 "$work/shell-$i.log"; exit 1; }
  ready=$(sed 's/.*ready_unix_ns=\([0-9]*\).*/\1/' <<<"$line")
  walls+=("$(awk -v a="$start" -v b="$ready" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')")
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
