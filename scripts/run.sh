#!/usr/bin/env bash
# Builds the shell and runs it. Usage: scripts/run.sh [shell arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target mervalo-shell
exec build/release/app/mervalo-shell "$@"
