#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    juce-modules-source
    libfftw3-dev
    libasound2-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl-dev
    libgtest-dev googletest
    xvfb xauth xdotool x11-utils imagemagick python3
    clang libclang-rt-14-dev
    zip unzip
    fonts-wqy-microhei # CJK glyphs for the font fallback tests (they skip without an installed font that has them)
    ardour # Ardour 7 run headless for the session tests (they skip without it)
    jackd2 # a private JACK server (dummy backend) for the standalone's audio test
    valgrind # callgrind's instruction counts and cache simulation for the benches (and vst3_instances_bench's start-up split)
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
# jackd2 asks whether to raise the realtime limits; answer no so the install does not stop.
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
