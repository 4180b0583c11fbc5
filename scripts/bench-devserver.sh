#!/usr/bin/env bash
# Development backend figures, side by side in one run (release build, built if needed):
#   content: requests/s, p50 and p99 of the development backend and of Debian's nginx serving
#            the same content file over TLS on 127.0.0.1, with wrk at 100 and 1,000 connections
#            (goal: the backend at 0.8x nginx or better at both)
#   held:    an ordinary client's requests/s, p50 and p99 while 10,000 idle or slow connections
#            and 2,000 authenticated session sockets are held open by another process
#            (scripts/lib/hold_connections.py; goal: p99 within 100 ms)
#   logins:  guest logins per second after many earlier ones (scripts/bench-devserver-logins.sh)
# Usage: scripts/bench-devserver.sh [seconds per wrk run]   (default 10)
# Settings: MERVALO_BENCH_ROUNDS rounds per content figure (3); MERVALO_BENCH_FILE another content
# path (e.g. content/quindle_assets.bundle); MERVALO_BENCH_IDLE and MERVALO_BENCH_SOCKETS the held
# counts; MERVALO_BENCH_LOGINS the earlier logins (100,000); MERVALO_BENCH_PRESET another build preset; MERVALO_BENCH_NO_BUILD=1 skips the build;
# MERVALO_BENCH_KEEP=1 keeps the work folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
preset="${MERVALO_BENCH_PRESET:-release}"
if [ -z "${MERVALO_BENCH_NO_BUILD:-}" ]; then
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target mervalo-devserver >/dev/null
fi
command -v wrk >/dev/null || { echo "wrk is missing (scripts/setup.sh installs it)"; exit 1; }
command -v nginx >/dev/null || { echo "nginx is missing (scripts/setup.sh installs it)"; exit 1; }
ulimit -n "$(ulimit -Hn)"  # 1,000 connections on each side of the loopback

source scripts/lib/backend.sh
work="$(mktemp -d)"
nginx_pid=""
holder_pid=""
cleanup() {
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null && wait "$holder_pid" 2>/dev/null
  stop_backend
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  [ -n "${MERVALO_BENCH_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

start_backend "build/$preset/devserver/mervalo-devserver"
backend_port="$(sed -n 's/^mervalo-devserver listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/backend.txt")"
threads="$(nproc)"
# wrk's threads and nginx's workers: as many as the backend's pool (the processor count, 2 to 4)
(( threads > 4 )) && threads=4

# ---- content: the development backend against nginx --------------------------------------------
file="${MERVALO_BENCH_FILE:-content/lobby_assets.bundle}"
mkdir -p "$work/www/content" "$work/nginx"
curl -sS --fail --cacert "$MERVALO_HTTP_CA_FILE" --resolve "$MERVALO_HTTP_RESOLVE" \
  -o "$work/www/$file" "$MERVALO_BACKEND_URL/$file"
chmod 755 "$work"
chmod -R a+rX "$work/www"  # nginx's workers run as another user
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=127.0.0.1 \
  -keyout "$work/nginx/key.pem" -out "$work/nginx/cert.pem" 2>/dev/null
nginx_port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes $threads;
worker_rlimit_nofile 20000;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  types { application/octet-stream bundle; }
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $work/nginx/cert.pem;
    ssl_certificate_key $work/nginx/key.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
    keepalive_requests 100000;
    root $work/www;
  }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' 2>"$work/nginx/stderr" &
nginx_pid=$!
for _ in $(seq 1 50); do
  curl -skf -o /dev/null "https://127.0.0.1:$nginx_port/$file" && break
  sleep 0.1
done
cmp -s <(curl -sk "https://127.0.0.1:$nginx_port/$file") "$work/www/$file" ||
  { echo "nginx does not serve the content file"; cat "$work/nginx/stderr"; exit 1; }

# "requests/s p50-ms p99-ms" of one wrk run (threads: $3, else $threads).
measure() {
  local url="$1" connections="$2" out
  out="$(wrk -t "${3:-$threads}" -c "$connections" -d "${seconds}s" --latency "$url")"
  awk '
    function ms(v) {
      if (v ~ /us$/) return substr(v, 1, length(v) - 2) / 1000
      if (v ~ /ms$/) return substr(v, 1, length(v) - 2) + 0
      if (v ~ /s$/) return substr(v, 1, length(v) - 1) * 1000
      return v
    }
    $1 == "50%" { p50 = ms($2) } $1 == "99%" { p99 = ms($2) }
    $1 == "Requests/sec:" { rps = $2 }
    /Non-2xx|Socket errors/ { errors = errors " [" $0 "]" }
    END { printf "%.0f %.2f %.2f%s\n", rps, p50, p99, errors }' <<<"$out"
}

echo "content file /$file ($(stat -c %s "$work/www/$file") bytes) over TLS, wrk ${seconds}s," \
  "$threads threads; nginx $threads workers"
rounds="${MERVALO_BENCH_ROUNDS:-3}"
echo "each figure: the median of $rounds rounds, the two servers taking turns (the machine may be shared)"
printf '%-7s %-12s %12s %10s %10s\n' conns server requests/s p50-ms p99-ms
# The round with the median requests/s of those given, one "rps p50 p99 errors" per line.
median() { sort -n | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'; }
for connections in 100 1000; do
  b_runs="" n_runs=""
  for _ in $(seq 1 "$rounds"); do
    b_runs+="$(measure "https://127.0.0.1:$backend_port/$file" "$connections")"$'\n'
    n_runs+="$(measure "https://127.0.0.1:$nginx_port/$file" "$connections")"$'\n'
  done
  read -r b_rps b_p50 b_p99 b_err <<<"$(printf '%s' "$b_runs" | median)"
  read -r n_rps n_p50 n_p99 n_err <<<"$(printf '%s' "$n_runs" | median)"
  printf '%-7s %-12s %12s %10s %10s %s\n' "$connections" devserver "$b_rps" "$b_p50" "$b_p99" "$b_err"
  printf '%-7s %-12s %12s %10s %10s %s\n' "$connections" nginx "$n_rps" "$n_p50" "$n_p99" "$n_err"
  awk -v b="$b_rps" -v n="$n_rps" -v c="$connections" \
    'BEGIN { printf "%-7s ratio        %11.2fx  (goal: 0.80x or better)\n", c, (n > 0 ? b / n : 0) }'
done

# ---- held: an ordinary client while thousands of connections are held ---------------------------
idle="${MERVALO_BENCH_IDLE:-10000}"
sockets="${MERVALO_BENCH_SOCKETS:-2000}"
mkfifo "$work/hold.in"
python3 scripts/lib/hold_connections.py 127.0.0.1 "$backend_port" "$idle" "$sockets" \
  <"$work/hold.in" >"$work/held.txt" 2>&1 &
holder_pid=$!
exec 7>"$work/hold.in"  # the holder runs until this closes
for _ in $(seq 1 1200); do
  grep -q '^held ' "$work/held.txt" && break
  kill -0 "$holder_pid" 2>/dev/null || break
  sleep 0.1
done
if grep -q '^held ' "$work/held.txt"; then
  read -r h_rps h_p50 h_p99 h_err <<<"$(measure "https://127.0.0.1:$backend_port/api/config/bootstrap" 4 1)"
  echo "held $idle idle or slow connections and $sockets session sockets (server time-outs" \
    "close and the holder reopens the slow ones); an ordinary client (4 connections):"
  printf '        %-12s %12s %10s %10s %s  (goal: p99 within 100 ms)\n' devserver "$h_rps" "$h_p50" \
    "$h_p99" "$h_err"
  rss="$(awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$backend_pid/status")"
  echo "        the backend's resident memory with them held: $rss MiB"
  fails="$(grep -c '^open ' "$work/held.txt" || true)"
  echo "        opens that failed in the holder (and were tried again): $fails"
else
  echo "the holder did not get its connections in place:"; tail -5 "$work/held.txt"
fi
exec 7>&-
wait "$holder_pid" 2>/dev/null || true
holder_pid=""

# ---- logins: guest logins per second after many earlier logins ---------------------------------
# scripts/bench-devserver-logins.sh runs backends of its own (in memory, then on a data folder).
stop_backend
MERVALO_BENCH_NO_BUILD=1 MERVALO_BENCH_PRESET="$preset" \
  scripts/bench-devserver-logins.sh "${MERVALO_BENCH_LOGINS:-100000}"
