#!/usr/bin/env bash
# Installs the Debian packages that are missing, naming them in one line
# first and showing apt's progress. Does nothing and prints nothing when
# every package is already there.
#   scripts/deps.sh        what building and running the program and the
#                          sample game need (./run.sh)
#   scripts/deps.sh test   that, and the tests' and the fuzzers' tool chain
#                          (./test.sh, scripts/fuzz.sh)
set -eu

# Building the program and its tools, and running it: the compiler and the
# build tools, the libraries it links (and libpng, which the picture
# converter reads PNG with), the font its text is drawn in.
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libx11-dev libxrandr-dev
  libvorbis-dev libogg-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libpng-dev
)

# The tests: GoogleTest, Google Benchmark and pixman (the benchmarks'
# baseline), the Latin font of the tests' own font configuration (beside the
# Japanese one above), the X server, the window managers and the tools of
# the real-window tests, the Wayland compositor of one of them with its
# Xwayland and what SDL draws and decorates its window with there (Mesa's
# EGL and software renderer, libdecor's plugin), the sound server and its
# tools for the test of a server that goes away, clang and its sanitizer
# runtimes for the fuzz targets.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
  fonts-dejavu-core
  imagemagick xvfb xauth xdotool x11-utils x11-xserver-utils openbox evilwm
  weston xwayland libegl-mesa0 libgl1-mesa-dri libdecor-0-plugin-1-cairo
  pulseaudio pulseaudio-utils
  clang libclang-rt-14-dev
)

case "${1:-}" in
  "") ;;
  test) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: scripts/deps.sh [test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

echo "Installing missing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
