#!/usr/bin/env bash
# Sets up everything on a fresh Debian machine, builds the game and runs it. Until the desktop
# window exists this plays the level-1 demo script headless and prints the game's log.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vantor_install_deps

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target vantor
save_dir=$(mktemp -d)
trap 'rm -rf "$save_dir"' EXIT
./build/vantor --headless --script examples/demo.play --save-dir "$save_dir" "$@"
echo "demo: level 1 played from set-up to the failure panel"
