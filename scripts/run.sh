#!/usr/bin/env bash
# Installs what is missing, builds, installs Vesk.vst3 into ~/.vst3 and starts the standalone application.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESK_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target Vesk_VST3 Vesk_Standalone

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vesk.vst3"
cp -r "$build/Vesk_artefacts/Release/VST3/Vesk.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Vesk.vst3"

exec "$build/Vesk_artefacts/Release/Standalone/Vesk"
