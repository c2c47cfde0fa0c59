#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
#   tools/install-deps.sh             what `make run` and `make test` need (NASM for the test
#                                     that DOS's player lays its state block out as the show reads it)
#   tools/install-deps.sh sanitizers  that, and clang with its sanitizer and libFuzzer runtimes
#                                     and the symbolizer for readable reports (make
#                                     test-sanitize, test-tsan, fuzz)
#   tools/install-deps.sh dos         that, and what the DOS build and its DOSBox tests use:
#                                     DOSBox, xdotool, setxkbmap, zip and Python for the
#                                     frame comparison (make dos, test-dos, dos-zip)
#   tools/install-deps.sh web         that, and what the browser build needs: clang-16 for
#                                     wasm32-wasi with its libraries, binaryen, llvm's archiver,
#                                     dpkg-dev (apt-get source), chromium, Firefox ESR,
#                                     PulseAudio (a null sink for their sound) and node with
#                                     npm for the page's tests (make web, test-web)
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libxmp-dev libpng-dev
  xvfb xauth x11-apps imagemagick ffmpeg
  nasm
)
if [ "${1:-}" = sanitizers ]; then
  packages+=(clang libclang-rt-14-dev llvm)
fi
if [ "${1:-}" = dos ]; then
  packages+=(dosbox xdotool x11-xkb-utils zip python3)
fi
if [ "${1:-}" = web ]; then
  packages+=(clang-16 lld-16 wasi-libc libc++-16-dev-wasm32 libc++abi-16-dev-wasm32
             libclang-rt-16-dev-wasm32 binaryen llvm dpkg-dev chromium firefox-esr pulseaudio)
  # Debian's npm, unless a node with npm is there already (a newer one conflicts with it).
  command -v npm >/dev/null || packages+=(nodejs npm)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
