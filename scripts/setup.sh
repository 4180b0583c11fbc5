#!/usr/bin/env bash
# Installs the Debian packages the project builds and runs with. Quick when all are present.
set -euo pipefail
packages=(
  build-essential dpkg-dev cmake ninja-build pkg-config git clang clang-format libclang-rt-14-dev
  libssl-dev openssl libcurl4-openssl-dev libboost-dev nlohmann-json3-dev libsimdjson-dev
  libsqlite3-dev libre2-dev libpng-dev zlib1g-dev libturbojpeg0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev libsdl2-dev liburing-dev
  libfribidi-dev libunibreak-dev libharfbuzz-bin libicu-dev
  fonts-dejavu-core fonts-noto-core python3-pil
  curl nginx-light wrk file lintian debootstrap xvfb xdotool imagemagick
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
