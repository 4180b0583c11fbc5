#!/usr/bin/env bash
# Builds the shell and the local development backend, starts the backend on 127.0.0.1, and runs
# the shell against it (the backend's CA is trusted and the production host name is mapped to
# loopback). Usage: scripts/run.sh [shell arguments], e.g. --seconds 10
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target mervalo-shell mervalo-devserver

work="$(mktemp -d)"
backend_pid=""
cleanup() {
  [ -n "$backend_pid" ] && kill "$backend_pid" 2>/dev/null && wait "$backend_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

build/release/devserver/mervalo-devserver >"$work/backend.txt" 2>&1 &
backend_pid=$!
for _ in $(seq 1 100); do
  grep -q '^manifest public key' "$work/backend.txt" 2>/dev/null && break
  kill -0 "$backend_pid" 2>/dev/null || { cat "$work/backend.txt"; exit 1; }
  sleep 0.1
done
sed 's/^/[devserver] /' "$work/backend.txt"
eval "$(grep '^export ' "$work/backend.txt")"

export MERVALO_DATA_DIR="${MERVALO_DATA_DIR:-$PWD/build/run-data}"
build/release/app/mervalo-shell "$@"
