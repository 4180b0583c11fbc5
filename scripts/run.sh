#!/usr/bin/env bash
# Builds the shell and the local development backend, starts the backend on 127.0.0.1, and runs
# the shell against it (the backend's CA is trusted and the production host name is mapped to
# loopback). The backend publishes the sample code module in its signed manifest and writes its
# manifest key to a file the shell reads; a short splash video is drawn into the read-only data
# folder. Usage: scripts/run.sh [shell arguments], e.g. --seconds 10. Where there is a
# display (DISPLAY or WAYLAND_DISPLAY set) the shell opens a window. MERVALO_DEVSERVER_ARGS adds
# backend options (e.g. --require-update, --broken-module). The backend keeps its state in
# "$MERVALO_DATA_DIR/backend" (build/run-data/backend by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target mervalo-shell mervalo-devserver mervalo-draw-splash sample_games

source scripts/lib/backend.sh
work="$(mktemp -d)"
trap 'stop_backend; rm -rf "$work"' EXIT

export MERVALO_STREAMING_ASSETS="${MERVALO_STREAMING_ASSETS:-$work/streaming-assets}"
mkdir -p "$MERVALO_STREAMING_ASSETS"
[ -f "$MERVALO_STREAMING_ASSETS/splash.y4m" ] ||
  build/release/devserver/mervalo-draw-splash "$MERVALO_STREAMING_ASSETS/splash.y4m"

# The shell's data folder, and in it the backend's own: the backend keeps its players and
# sessions there, so a later run restores the saved session as it would against a real backend.
export MERVALO_DATA_DIR="${MERVALO_DATA_DIR:-$PWD/build/run-data}"
mkdir -p "$MERVALO_DATA_DIR/backend"
chmod 700 "$MERVALO_DATA_DIR" "$MERVALO_DATA_DIR/backend"

# MERVALO_DEVSERVER_ARGS is split into words on purpose: several options may be given.
# shellcheck disable=SC2086
start_backend build/release/devserver/mervalo-devserver --module build/release/modules/libsample_games.so \
  --data-dir "$MERVALO_DATA_DIR/backend" ${MERVALO_DEVSERVER_ARGS:-}
sed 's/^/[devserver] /' "$work/backend.txt"
args=("$@")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [[ " $* " != *" --window "* ]]; then args+=(--window); fi
build/release/app/mervalo-shell "${args[@]}"
