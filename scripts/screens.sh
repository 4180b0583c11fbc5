#!/usr/bin/env bash
# Regenerates docs/screens/*.png from the demo: headless runs of the shell against the local
# backend (scripts/run.sh) with --screenshots, along the guest road and the one-time-code road at
# 1280x720, the guest road at 720x1280, and two boots the backend refuses (a required update,
# a code module that fails its hash). The chosen shots are downscaled to at most 960 pixels a
# side and written as palette PNGs at the highest compression.
set -euo pipefail
cd "$(dirname "$0")/.."
out=docs/screens
shots="$(mktemp -d)"
trap 'rm -rf "$shots"' EXIT
unset DISPLAY WAYLAND_DISPLAY

run() {  # run <name> <shell arguments...>
  local name="$1"
  shift
  MERVALO_DATA_DIR="$shots/$name-data" bash scripts/run.sh "$@" --screenshots "$shots/$name" \
    >"$shots/$name.log" 2>&1 || { cat "$shots/$name.log"; exit 1; }
}
# The local backend answers in milliseconds; a delay on content keeps the loading screen in view.
MERVALO_DEVSERVER_ARGS="--content-delay 0.5" run guest --seconds 24 --guest
run phone --seconds 26 --phone 9876543210
run portrait --seconds 24 --guest --size 720x1280
MERVALO_DEVSERVER_ARGS=--require-update run update --seconds 8
MERVALO_DEVSERVER_ARGS=--broken-module run blocked --seconds 10

mkdir -p "$out"
rm -f "$out"/*.png
# pick <run> <state pattern> <file name>: the last shot of that run whose state matches.
pick() {
  local file
  file="$(ls "$shots/$1" | grep -E "^[0-9]{3}-($2)\.png$" | tail -n 1 || true)"
  [ -n "$file" ] || { echo "screens: no '$2' shot in the $1 run" >&2; ls "$shots/$1" >&2; exit 1; }
  cp "$shots/$1/$file" "$out/$3.png"
}
pick guest 'splash' splash
pick guest 'loading-[0-9]+' loading
pick guest 'login' login
pick phone 'login\+keypad' phone-keypad
pick phone 'login\+otp-panel\+keypad' otp-panel
pick guest '(exit-)?lobby' lobby
pick guest 'lobby\+toast' lobby-toast
pick guest 'lobby\+referral-panel' referral-panel
pick guest '(exit-)?card-table\+dealt' card-table
pick update '(exit-)?(loading[-0-9]*\+)?update-popup' update-popup
pick blocked '(exit-)?blocked' blocked
pick portrait 'login' portrait-login
pick portrait '(exit-)?lobby' portrait-lobby
pick portrait '(exit-)?card-table\+dealt' portrait-card-table

/usr/bin/python3 - "$out" <<'PY'
import pathlib, sys
from PIL import Image
for path in sorted(pathlib.Path(sys.argv[1]).glob("*.png")):
    image = Image.open(path).convert("RGB")
    image.thumbnail((960, 960), Image.LANCZOS)
    image.quantize(colors=96, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(
        path, optimize=True, compress_level=9)
PY
du -ch "$out"/*.png | tail -n 1
