#!/usr/bin/env bash
# Builds the Debian package from the release build and checks it: its file list, that every
# shared library its programs link is provided by the package itself or by a package its
# Depends names, and, as root, that it installs with apt and its shell runs.
# Usage: scripts/check-deb.sh [build dir] (default build/release, built already)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build/release}" && pwd)"
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls -t "$build"/mervalo_*.deb | head -1)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for f in /usr/bin/mervalo-shell /usr/bin/mervalo-devserver /usr/bin/mervalo-sign-manifest \
  /usr/bin/mervalo-build-bundle /usr/lib/libmervalo.so.0 /usr/include/mervalo/platform/code_module.h \
  /usr/include/mervalo/engine/component.h /usr/lib/cmake/Mervalo/MervaloConfig.cmake \
  /usr/lib/pkgconfig/mervalo.pc /usr/share/mervalo/splash.y4m; do
  grep -qx "$f" "$work/files" || { echo "check-deb: $f is not in the package"; exit 1; }
done
depends="$(dpkg-deb -f "$deb" Depends)"
echo "check-deb: Depends: $depends"
tr ',|' '\n\n' <<<"$depends" | awk 'NF {print $1}' >"$work/depends"
grep -qx fonts-dejavu-core "$work/depends" || { echo "check-deb: Depends names no font package"; exit 1; }
# The window loads SDL2 when it opens: no NEEDED entry shows it, Depends must name it.
grep -qx libsdl2-2.0-0 "$work/depends" || { echo "check-deb: Depends names no SDL2 package"; exit 1; }
# So does the renderer with cairo when it first draws.
grep -qx libcairo2 "$work/depends" || { echo "check-deb: Depends names no cairo package"; exit 1; }

# Every library the packaged programs link directly resolves to a file of a package named in
# Depends (or of the package itself).
dpkg-deb -x "$deb" "$work/root"
missing=0
for elf in "$work"/root/usr/bin/* "$work"/root/usr/lib/libmervalo.so.0; do
  needed="$(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
  while read -r lib path; do
    [ -n "$path" ] || continue
    grep -qx "$lib" <<<"$needed" || continue
    case "$path" in "$work"/root/*) continue ;; esac
    owner="$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -1 | cut -d: -f1)" ||
      owner="$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1)" || true
    if [ -z "$owner" ] || ! grep -qxF "$owner" "$work/depends"; then
      echo "check-deb: $(basename "$elf") needs $lib ($path, package '${owner:-none}') not in Depends"
      missing=1
    fi
  done < <(LD_LIBRARY_PATH="$work/root/usr/lib" ldd "$elf" | awk '$2 == "=>" {print $1, $3}')
done
((missing == 0)) || exit 1

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
  MERVALO_DATA_DIR="$work/data" /usr/bin/mervalo-shell --seconds 3 >"$work/shell.txt" 2>&1 || {
    cat "$work/shell.txt"; exit 1; }
  grep -q '\[mervalo-shell\] stopped' "$work/shell.txt" || { cat "$work/shell.txt"; exit 1; }
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq mervalo >/dev/null
  echo "check-deb: installed with apt, /usr/bin/mervalo-shell --seconds 3 ran, removed"
fi
echo "check-deb: $(basename "$deb") ok ($(wc -l <"$work/files") entries)"
