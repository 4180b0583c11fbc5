#!/usr/bin/env bash
# Login figure of the development backend: guest logins per second in the first second, then
# again after many earlier logins (the median of three one-second runs) (each a new device, so a new player and session every time),
# with the backend's resident memory before and after; once with its world in memory and once
# on a data folder (--data-dir). Goal: the later rate within 10% of the first second's.
# Uses the release build (built if needed) and wrk over TLS on 127.0.0.1.
# Usage: scripts/bench-devserver-logins.sh [earlier logins] [seconds per measured run]
#   (defaults 100000 and 1; MERVALO_BENCH_PRESET names another build preset;
#   MERVALO_BENCH_NO_BUILD=1 skips the build step; MERVALO_BENCH_KEEP=1 keeps the work folder)
set -euo pipefail
cd "$(dirname "$0")/.."
earlier="${1:-100000}"
seconds="${2:-1}"
preset="${MERVALO_BENCH_PRESET:-release}"
if [ -z "${MERVALO_BENCH_NO_BUILD:-}" ]; then
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target mervalo-devserver >/dev/null
fi
command -v wrk >/dev/null || { echo "wrk is missing (scripts/setup.sh installs it)"; exit 1; }

source scripts/lib/backend.sh
work="$(mktemp -d)"
cleanup() {
  stop_backend
  [ -n "${MERVALO_BENCH_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

threads="$(nproc)"
(( threads > 4 )) && threads=4
connections=16
lua="scripts/lib/guest_logins.lua"

rss_mib() { awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$backend_pid/status"; }

# "logins/s refused" of one timed wrk run.
rate() {
  local out
  out="$(wrk -t "$threads" -c "$connections" -d "${seconds}s" -s "$lua" "$url" -- "$1")"
  awk '$1 == "Requests/sec:" { rps = $2 } /^refused logins:|Non-2xx|Socket errors/ { bad = bad " [" $0 "]" }
       END { printf "%.0f%s\n", rps, bad }' <<<"$out"
}

echo "guest logins over TLS, wrk $threads threads, $connections connections, ${seconds}s per" \
  "measured run; $earlier earlier logins in between"
printf '%-9s %14s %14s %8s %16s\n' state first-login/s later-login/s ratio rss-MiB
for mode in memory data-dir; do
  args=()
  [ "$mode" = data-dir ] && args=(--data-dir "$work/data")
  start_backend "build/$preset/devserver/mervalo-devserver" "${args[@]}"
  port="$(sed -n 's/^mervalo-devserver listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/backend.txt")"
  url="https://127.0.0.1:$port"
  rss_before="$(rss_mib)"
  read -r first first_bad <<<"$(rate first)"
  # The earlier logins, as fast as the backend takes them, in runs of a few seconds; in each run
  # a thread stops after its share of what is left (wrk itself ends when the run's time is up).
  made=0 round=0
  while (( made < earlier )); do
    round=$((round + 1))
    fill="$(wrk -t "$threads" -c "$connections" -d 3s -s "$lua" "$url" -- "fill$round" \
      $(( (earlier - made + threads - 1) / threads )))"
    grep -E '^refused logins:|Non-2xx|Socket errors' <<<"$fill" || true
    made=$((made + $(awk '$2 == "requests" && $3 == "in" { print $1 }' <<<"$fill")))
  done
  # Later: the median of three runs, as the machine's other load makes single seconds uneven.
  runs=()
  later_bad=""
  for run in 1 2 3; do
    read -r value bad <<<"$(rate "later$run")"
    runs+=("$value")
    later_bad="$later_bad$bad"
  done
  later="$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p)"
  rss_after="$(rss_mib)"
  printf '%-9s %14s %14s %7.2fx %16s %s\n' "$mode" "$first" "$later" \
    "$(awk -v a="$later" -v b="$first" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
    "$rss_before -> $rss_after" "(later runs: ${runs[*]})$first_bad$later_bad"
  stop_backend
done
echo "($made earlier logins made in the last state's fill; goal: later-login/s at 0.90x the first" \
  "or better)"
