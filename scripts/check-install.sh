#!/usr/bin/env bash
# Checks the install as a user and a module author meet it: installs the release build into a
# temporary prefix, builds the template module outside the tree against the installed CMake
# package (and a probe against the pkg-config file), publishes it with the installed development
# backend, and runs the installed shell until it has entered the module and opened the lobby.
# Usage: scripts/check-install.sh [build dir] (default build/release, built already)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
source scripts/lib/backend.sh
work="$(mktemp -d)"
trap 'stop_backend; rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# The template module, built against the installed package only.
cmake -S examples/module-template -B "$work/template" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/template" >/dev/null
module="$work/template/libtemplate_games.so"
# The pkg-config file gives a working compile and link line too.
printf '#include "platform/code_module.h"\nint main() { return platform::kCodeModuleAbiVersion == 1 ? 0 : 1; }\n' \
  >"$work/probe.cpp"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" c++ "$work/probe.cpp" -o "$work/probe" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs mervalo) -Wl,-rpath,"$prefix/lib"
"$work/probe"

# The installed backend publishes the template; the installed shell boots, enters it and opens
# the lobby, with nothing from the source tree.
start_backend "$prefix/bin/mervalo-devserver" --module "$module" --entry-type Template.Games.Entry \
  --entry-method Enter
cd "$work"
MERVALO_DATA_DIR="$work/data" "$prefix/bin/mervalo-shell" --seconds 8 >"$work/shell.txt" 2>&1 || {
  cat "$work/shell.txt"; exit 1; }
for expected in "[TemplateGames] Entered contentVersion=" "HotUpdate DLL loaded." "Content status: Ready" "Active scene: MainScene"; do
  grep -qF "$expected" "$work/shell.txt" || {
    cat "$work/shell.txt"; echo "check-install: the installed shell never logged: $expected"; exit 1; }
done
# The splash comes from the installed read-only data folder (<prefix>/share/mervalo).
if grep -qF "Splash video failed" "$work/shell.txt"; then
  cat "$work/shell.txt"; echo "check-install: the installed shell did not find its splash video"; exit 1
fi
echo "check-install: installed to a prefix, built the template module against it, the installed shell entered it"
