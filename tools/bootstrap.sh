#!/usr/bin/env bash
# Makes a Debian 12 machine ready to build Kestrun: build tools, test libraries, the OPL3
# emulation, SDL3 (built once from Debian's source package into a prefix) and the ImGui sources
# for the controller tool. Safe to run again: finished steps are skipped.
#
#   KN_DEPS_DIR   where SDL3's prefix and the ImGui sources go (default ~/.cache/kestrun)
set -euo pipefail

deps="${KN_DEPS_DIR:-$HOME/.cache/kestrun}"
sdl_version="3.2.10+ds-1"
imgui_version="1.92.2b+ds-1"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

need_pkgs=(build-essential cmake ninja-build pkg-config dpkg-dev ca-certificates
           clang libclang-rt-14-dev
           libgtest-dev libgmock-dev libbenchmark-dev libadplug-dev
           xvfb xauth libgl1-mesa-dri
           libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxfixes-dev
           libxss-dev libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols
           libegl-dev libgl-dev libgles-dev libdrm-dev libgbm-dev
           libasound2-dev libpulse-dev libpipewire-0.3-dev libudev-dev libdbus-1-dev
           libibus-1.0-dev libdecor-0-dev libfreetype-dev)

missing=()
for p in "${need_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# The mirror is whatever this machine's apt already uses; nothing is hard-coded here.
mirror_uri() {
  local uri=""
  if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
    uri=$(grep -h -E '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null \
          | awk '{print $2}' | grep -v -E 'security|updates' | grep -E '/debian/?$' | head -n 1)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(grep -E '^deb ' /etc/apt/sources.list | grep -v security \
          | sed -E 's/^deb (\[[^]]*\] )?//' | awk '{print $1}' | grep -E '/debian/?$' | head -n 1)
  fi
  echo "${uri%/}"
}

src_list=/etc/apt/sources.list.d/kestrun-src.sources
updated=0
if [ ! -f "$src_list" ]; then
  uri=$(mirror_uri)
  if [ -z "$uri" ]; then
    echo "bootstrap: cannot find the Debian mirror in the apt configuration" >&2
    exit 1
  fi
  $sudo tee "$src_list" >/dev/null <<SRC
# Source packages only: SDL3 and ImGui are built from source; no binaries of these suites.
Types: deb-src
URIs: $uri
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: $uri
Suites: sid
Components: main
Check-Valid-Until: no
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  $sudo apt-get update -qq
  updated=1
fi

if [ ${#missing[@]} -gt 0 ]; then
  [ $updated -eq 1 ] || $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

mkdir -p "$deps"

# SDL3 into $deps/sdl3
if [ ! -f "$deps/sdl3/.done-$sdl_version" ]; then
  work="$deps/src"
  rm -rf "$work/sdl3" && mkdir -p "$work/sdl3"
  (cd "$work/sdl3" && apt-get source -qq --only-source "libsdl3=$sdl_version")
  srcdir=$(find "$work/sdl3" -maxdepth 1 -mindepth 1 -type d -name 'libsdl3-*' | head -n 1)
  cmake -S "$srcdir" -B "$work/sdl3/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/sdl3" \
    -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_STATIC=OFF -DSDL_SHARED=ON \
    -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
  cmake --build "$work/sdl3/build" -j "$(nproc)" >/dev/null
  rm -rf "$deps/sdl3"
  cmake --install "$work/sdl3/build" >/dev/null
  touch "$deps/sdl3/.done-$sdl_version"
  rm -rf "$work/sdl3"
fi

# ImGui sources into $deps/imgui (compiled into the controller tool by its own build)
if [ ! -f "$deps/imgui/.done-$imgui_version" ]; then
  work="$deps/src"
  rm -rf "$work/imgui" && mkdir -p "$work/imgui"
  (cd "$work/imgui" && apt-get source -qq --only-source "imgui=$imgui_version")
  srcdir=$(find "$work/imgui" -maxdepth 1 -mindepth 1 -type d -name 'imgui-*' | head -n 1)
  rm -rf "$deps/imgui"
  mv "$srcdir" "$deps/imgui"
  touch "$deps/imgui/.done-$imgui_version"
  rm -rf "$work/imgui"
fi

echo "bootstrap: ready (dependencies in $deps)"
