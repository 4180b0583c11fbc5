#!/usr/bin/env bash
# Checks the install as a user and a module author meet it: installs the release build into a
# temporary prefix, compiles each installed header alone and builds the project's sample game
# outside the tree, both with warnings as errors; builds the template module against the installed
# CMake package and a probe that maps a JSON record against the pkg-config file; publishes the
# template with the installed development backend, and runs the installed shell until it has
# entered the module and opened the lobby.
# Usage: scripts/check-install.sh [build dir] (default build/release, built already)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
source scripts/lib/backend.sh
work="$(mktemp -d)"
trap 'stop_backend; rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

libdir="$(dirname "$(find "$prefix" -name libmervalo.so.0 | head -1)")"
strict=(-Wall -Wextra -Wpedantic -Werror)

# Every installed header compiles alone, includes only the standard library, nlohmann json and
# other installed headers, and leaves out none the build meant to install.
include="$prefix/include/mervalo"
(cd "$include" && find . -name '*.h' | sed 's|^\./||' | sort) >"$work/headers"
if ! diff -u <(sort "$build/installed-headers.txt") "$work/headers"; then
  echo "check-install: the installed headers differ from the list the build made"; exit 1
fi
if outside=$(cd "$include" && grep -rnE '^\s*#\s*include\s*<' . | grep -vE '<([a-z_]+|nlohmann/[a-z_./]+)>'); then
  echo "check-install: installed headers include what the package does not bring:"; echo "$outside"; exit 1
fi
export include strict_flags="${strict[*]}"
xargs -P 4 -n 1 bash -c 'printf "#include \"%s\"\n" "$0" |
  c++ -std=c++20 $strict_flags -fsyntax-only -I"$include" -x c++ - ||
  { echo "check-install: $0 does not compile alone"; exit 255; }' <"$work/headers"
echo "check-install: $(wc -l <"$work/headers") installed headers each compile alone with ${strict[*]}"

# The project's own sample game, built outside the tree against the install, every symbol resolved.
mkdir -p "$work/sample-source"
cat >"$work/sample-source/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(sample_games_outside LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
find_package(Mervalo 0.1 REQUIRED)
file(GLOB sources $PWD/modules/sample_games/*.cpp)
add_library(sample_games SHARED \${sources})
target_link_libraries(sample_games PRIVATE Mervalo::mervalo)
target_compile_options(sample_games PRIVATE ${strict[*]})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # As in the shell's own build: GCC 12 reports false -Wrestrict overlaps in inlined std::string
  # code at -O3.
  target_compile_options(sample_games PRIVATE -Wno-restrict)
endif()
target_link_options(sample_games PRIVATE -Wl,--no-undefined)
CMAKE
cmake -S "$work/sample-source" -B "$work/sample" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/sample" >"$work/sample.txt" 2>&1 || {
  cat "$work/sample.txt"; echo "check-install: the sample game does not build against the install"; exit 1; }
echo "check-install: the sample game builds outside the tree against the install with ${strict[*]}"

# The template module, built against the installed package only.
cmake -S examples/module-template -B "$work/template" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/template" >/dev/null
module="$work/template/libtemplate_games.so"
# The pkg-config file gives a working compile and link line too; the probe maps a JSON record
# both ways, so the record templates are instantiated under the strict flags.
cat >"$work/probe.cpp" <<'CPP'
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "platform/code_module.h"

namespace probe {
struct Seat {
  std::optional<std::string> player;
  std::int32_t chips = 0;
};
MERVALO_JSON_FIELDS(Seat, player, chips)
}  // namespace probe

int main() {
  const auto seat = platform::Json::Read<probe::Seat>(R"({"player": "ana", "chips": 40})");
  const bool ok = seat.player == "ana" && seat.chips == 40 &&
                  platform::Json::Write(seat) == R"({"player":"ana","chips":40})";
  return ok && platform::kCodeModuleAbiVersion == 1 ? 0 : 1;
}
CPP
c++ "$work/probe.cpp" -o "$work/probe" "${strict[@]}" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs mervalo) -Wl,-rpath,"$libdir"
"$work/probe" || { echo "check-install: the pkg-config probe failed"; exit 1; }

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
