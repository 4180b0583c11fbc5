#!/usr/bin/env bash
# Builds the Debian packages from the release build and checks them: mervalo (shell and tools),
# libmervalo<N> (the library, named after its SONAME) and libmervalo-dev (the module kit). It
# checks their file lists, that every shared library their programs link comes from a package
# their Depends name, that libmervalo-dev depends on what MervaloConfig.cmake finds, and that
# lintian finds no error (its warnings are printed). As root it then installs them with apt into
# a clean minbase chroot made by debootstrap from this machine's own apt sources, runs the
# installed shell there headless, and builds the template module against libmervalo-dev.
# Usage: scripts/check-deb.sh [build dir] (default build/release, built already)
# The chroot's packages are kept in <build dir>/debootstrap/ as one tarball, fetched once.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build/release}" && pwd)"
work="$(mktemp -d)"
root=""
cleanup() {
  if [ -n "$root" ] && [ -d "$root/proc/self" ] && ! umount "$root/proc"; then
    echo "check-deb: left $work behind (its /proc is still mounted)"
    return
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-deb: $*"; exit 1; }
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB) >"$work/cpack.txt" 2>&1 || { cat "$work/cpack.txt"; fail "cpack failed"; }

arch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
libdir="/usr/lib/$arch"
shell_deb="$(ls "$build"/mervalo_*.deb)"
dev_deb="$(ls "$build"/libmervalo-dev_*.deb)"
lib_deb="$(ls "$build"/libmervalo[0-9]*_*.deb)"
debs=("$shell_deb" "$lib_deb" "$dev_deb")
version="$(dpkg-deb -f "$shell_deb" Version)"
for deb in "${debs[@]}"; do
  package="$(dpkg-deb -f "$deb" Package)"
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/$package.files"
  dpkg-deb -x "$deb" "$work/root"
done
lib_package="$(dpkg-deb -f "$lib_deb" Package)"

# The library package is named after the library's SONAME (libmervalo.so.0 -> libmervalo0).
soname="$(readelf -d "$work/root$libdir/libmervalo.so.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
[ "$lib_package" = "${soname/.so./}" ] ||
  fail "the library package $lib_package does not match the SONAME $soname"

# The library's package tells dpkg its SONAME (shlibs) and runs ldconfig by trigger only.
dpkg-deb -I "$lib_deb" triggers 2>/dev/null | grep -qx 'activate-noawait ldconfig' ||
  fail "$lib_package has no ldconfig trigger"
dpkg-deb -I "$lib_deb" shlibs 2>/dev/null | grep -q "^libmervalo 0 $lib_package" || fail "$lib_package has no shlibs file"

expect_files() {
  local package="$1"
  shift
  for f in "$@" "/usr/share/doc/$package/copyright" "/usr/share/doc/$package/changelog.gz"; do
    grep -qx "$f" "$work/$package.files" || fail "$f is not in $package"
  done
}
expect_files mervalo /usr/bin/mervalo-shell /usr/bin/mervalo-devserver /usr/bin/mervalo-sign-manifest \
  /usr/bin/mervalo-build-bundle /usr/share/mervalo/splash.y4m "$libdir/mervalo/modules/libsample_games.so"
expect_files "$lib_package" "$libdir/$soname"
expect_files libmervalo-dev "$libdir/libmervalo.so" /usr/include/mervalo/platform/code_module.h \
  /usr/include/mervalo/engine/component.h /usr/include/mervalo/backend/MervaloSessionUtility.h \
  /usr/include/mervalo/content/MervaloRemoteContentService.h /usr/include/mervalo/login/ToastNotification.h \
  /usr/include/mervalo/game_services/CardManager.h "$libdir/cmake/Mervalo/MervaloConfig.cmake" \
  "$libdir/pkgconfig/mervalo.pc"
# Headers and the .so link only in the kit; the library only in its own package.
if grep -E '^/usr/include/|/libmervalo\.so$' "$work/mervalo.files" "$work/$lib_package.files"; then
  fail "headers or the .so link are outside libmervalo-dev"
fi
if grep -E '/libmervalo\.so\.' "$work/mervalo.files" "$work/libmervalo-dev.files"; then
  fail "the library is outside $lib_package"
fi

depends_of() {
  dpkg-deb -f "$1" Depends | tr ',|' '\n\n' | awk 'NF {print $1}'
}
for deb in "${debs[@]}"; do
  package="$(dpkg-deb -f "$deb" Package)"
  depends_of "$deb" >"$work/$package.depends"
  echo "check-deb: $package Depends: $(dpkg-deb -f "$deb" Depends)"
  # Nothing a program needs to run or build is left to Recommends (apt --no-install-recommends).
  recommends="$(dpkg-deb -f "$deb" Recommends)"
  if grep -qE -- '-dev\b' <<<"$recommends"; then fail "$package recommends development packages: $recommends"; fi
done
for package in mervalo libmervalo-dev; do
  dpkg-deb -f "$build/${package}_${version}"_*.deb Depends | grep -qF "$lib_package (= $version)" ||
    fail "$package does not depend on $lib_package (= $version)"
done
# The font, and what is loaded at run time: no NEEDED entry shows SDL2 (the window loads it when
# it opens) or cairo (the renderer loads it when it first draws), so Depends must name them.
for needed in fonts-dejavu-core libsdl2-2.0-0 libcairo2; do
  grep -qx "$needed" "$work/$lib_package.depends" || fail "$lib_package Depends names no $needed"
done
# Every package a find_dependency() of MervaloConfig.cmake finds (Threads is the C library's).
config_dependencies() {
  sed -n 's/^find_dependency(\([A-Za-z0-9_]*\).*/\1/p' "$1/$libdir/cmake/Mervalo/MervaloConfig.cmake" |
    grep -vx Threads || true
}
# The CMake package file that find_package(NAME) reads under a root folder, if any.
package_config() {
  find "$1/usr/lib" "$1/usr/share" -path "*/cmake/*" \( -name "$2Config.cmake" -o \
    -name "$(tr '[:upper:]' '[:lower:]' <<<"$2")-config.cmake" \) 2>/dev/null | head -1
}
for dependency in $(config_dependencies "$work/root"); do
  config="$(package_config "" "$dependency")"
  [ -n "$config" ] || fail "no package on this machine gives find_package($dependency)"
  owner="$(dpkg -S "$config" | head -1 | cut -d: -f1)"
  grep -qxF "$owner" "$work/libmervalo-dev.depends" ||
    fail "MervaloConfig.cmake finds $dependency ($owner), which libmervalo-dev does not depend on"
done

# Every library the packaged programs and libraries link directly resolves to a file of a
# package named in their own package's Depends, or of one of these packages that it depends on.
missing=0
for deb in "${debs[@]}"; do
  package="$(dpkg-deb -f "$deb" Package)"
  while read -r elf; do
    file -b "$work/root$elf" | grep -q '^ELF' || continue
    file -b "$work/root$elf" | grep -q 'not stripped' && { echo "check-deb: $elf is not stripped"; missing=1; }
    needed="$(readelf -d "$work/root$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
    while read -r lib path; do
      [ -n "$path" ] || continue
      grep -qx "$lib" <<<"$needed" || continue
      case "$path" in
        "$work"/root/*) owner="$lib_package" ;;
        *) owner="$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -1 | cut -d: -f1)" ||
          owner="$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1)" || true ;;
      esac
      [ "$owner" = "$package" ] && continue
      if [ -z "$owner" ] || ! grep -qxF "$owner" "$work/$package.depends"; then
        echo "check-deb: $elf ($package) needs $lib ($path, package '${owner:-none}') not in Depends"
        missing=1
      fi
    done < <(LD_LIBRARY_PATH="$work/root$libdir" ldd "$work/root$elf" | awk '$2 == "=>" {print $1, $3}')
  done < <(grep -E '^/usr/(bin|lib)/' "$work/$package.files" | grep -v '/$')
done
((missing == 0)) || exit 1

# Lintian: no error; warnings are shown.
status=0
lintian --fail-on error "${debs[@]}" >"$work/lintian.txt" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.txt" || true
((status == 0)) || fail "lintian found errors"
echo "check-deb: lintian: no error, $(grep -c '^W:' "$work/lintian.txt" || true) warnings"

# The install a player gets: a clean minbase chroot of this machine's release, apt installs the
# packages (no recommends) and the installed shell runs headless with its installed data.
if [ "$(id -u)" -ne 0 ]; then
  echo "check-deb: SKIPPED the chroot install: debootstrap and chroot need root"
  echo "check-deb: packages ok (${debs[*]##*/})"
  exit 0
fi
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
[ -n "$suite" ] || fail "/etc/os-release names no release codename"
# This machine's own Debian sources for its release (one-line and deb822 forms): "URI suite".
apt_sources() {
  shopt -s nullglob
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] && awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      print $i, $(i + 1) }' "$list"
  done
  for sources in /etc/apt/sources.list.d/*.sources; do
    awk 'BEGIN { RS = ""; FS = "\n" }
      { types = uris = suites = ""; enabled = 1
        for (n = 1; n <= NF; n++) {
          line = $n; if (line ~ /^#/) continue
          key = tolower(substr(line, 1, index(line, ":") - 1)); value = substr(line, index(line, ":") + 1)
          if (key == "types") types = value; else if (key == "uris") uris = value
          else if (key == "suites") suites = value; else if (key == "enabled" && value ~ /no/) enabled = 0 }
        if (!enabled || types !~ /(^|[ \t])deb([ \t]|$)/) next
        split(uris, u, " "); split(suites, s, " ")
        for (a in u) for (b in s) if (u[a] != "") print u[a], s[b] }' "$sources"
  done
}
apt_sources | awk -v suite="$suite" '$2 == suite || index($2, suite "-") == 1' | sort -u >"$work/sources"
mirror="$(awk -v suite="$suite" '$2 == suite { print $1; exit }' "$work/sources")"
[ -n "$mirror" ] || fail "this machine's apt sources name no mirror for $suite"

cache="$build/debootstrap"
tarball="$cache/$suite-minbase.tgz"
mkdir -p "$cache"
if [ ! -s "$tarball" ]; then
  echo "check-deb: fetching the $suite minbase packages once (kept in $tarball)"
  timeout 600 debootstrap --variant=minbase --make-tarball="$tarball.part" "$suite" "$work/fetch" "$mirror" \
    >"$work/debootstrap.txt" 2>&1 || { tail -20 "$work/debootstrap.txt"; fail "debootstrap could not fetch $suite"; }
  mv "$tarball.part" "$tarball"
fi
root="$work/chroot"
timeout 600 debootstrap --variant=minbase --unpack-tarball="$tarball" "$suite" "$root" "$mirror" \
  >"$work/debootstrap.txt" 2>&1 || { tail -20 "$work/debootstrap.txt"; fail "debootstrap could not make the chroot"; }
awk '{ print "deb", $1, $2, "main" }' "$work/sources" >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# The shell finds its installed data from its own path (/proc/self/exe).
mount -t proc proc "$root/proc" 2>/dev/null || mount --bind /proc "$root/proc" ||
  fail "could not mount /proc in the chroot"
mkdir -p "$root/tmp/debs"
cp "${debs[@]}" "$root/tmp/debs/"
in_root() { timeout 600 chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive "$@"; }
in_root apt-get update -qq >"$work/apt.txt" 2>&1 || { cat "$work/apt.txt"; fail "apt-get update failed in the chroot"; }
before="$(in_root dpkg-query -W -f='.\n' | wc -l)"
in_root apt-get install -y -qq --no-install-recommends "/tmp/debs/${shell_deb##*/}" "/tmp/debs/${lib_deb##*/}" \
  >"$work/apt.txt" 2>&1 || { cat "$work/apt.txt"; fail "apt could not install mervalo in a clean $suite"; }
after="$(in_root dpkg-query -W -f='.\n' | wc -l)"
echo "check-deb: apt installed mervalo and $lib_package into a clean $suite minbase ($((after - before)) packages)"
in_root ldconfig -p | grep -q "$soname" || fail "ldconfig does not know $soname after the install"
in_root sh -c 'MERVALO_DATA_DIR=/tmp/data timeout 60 mervalo-shell --seconds 2' >"$work/shell.txt" 2>&1 || {
  cat "$work/shell.txt"; fail "the installed shell failed in the chroot"; }
grep -q '\[mervalo-shell\] stopped' "$work/shell.txt" || { cat "$work/shell.txt"; fail "the installed shell never stopped"; }
grep -qF "Splash video failed" "$work/shell.txt" && { cat "$work/shell.txt"; fail "the installed shell found no splash video"; }
echo "check-deb: the installed mervalo-shell ran headless in the chroot for 2 seconds"
in_root apt-get install -y -qq --no-install-recommends "/tmp/debs/${dev_deb##*/}" >"$work/apt.txt" 2>&1 || {
  cat "$work/apt.txt"; fail "apt could not install libmervalo-dev in a clean $suite"; }
for dependency in $(config_dependencies "$root"); do
  [ -n "$(package_config "$root" "$dependency")" ] ||
    fail "libmervalo-dev installed without $dependency, which find_package(Mervalo) needs"
done
# A module author's build against the packages alone: the template module, with CMake and a
# compiler as the only other packages.
in_root apt-get install -y -qq --no-install-recommends cmake make g++ >"$work/apt.txt" 2>&1 || {
  cat "$work/apt.txt"; fail "apt could not install cmake and g++ in the chroot"; }
cp -r examples/module-template "$root/tmp/module-template"
in_root sh -c 'cmake -S /tmp/module-template -B /tmp/module-build -DCMAKE_BUILD_TYPE=Release &&
  cmake --build /tmp/module-build' >"$work/module.txt" 2>&1 || {
  cat "$work/module.txt"; fail "the template module does not build against the installed libmervalo-dev"; }
echo "check-deb: apt installed libmervalo-dev; the template module builds against it with find_package(Mervalo)"
in_root apt-get remove -y -qq mervalo libmervalo-dev "$lib_package" >"$work/apt.txt" 2>&1 || {
  cat "$work/apt.txt"; fail "apt could not remove the packages"; }
echo "check-deb: packages ok (${debs[*]##*/})"
