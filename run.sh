#!/usr/bin/env bash
# Sets up everything on a fresh Debian machine, builds the game and runs it: in a window when there
# is a display (DISPLAY or WAYLAND_DISPLAY). Without one it says so and plays the level-3 demo script
# headless, printing the game's log (a line repeated frame after frame, such as the mission finish's
# per-frame count, is printed once with the number of repeats).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vantor_install_deps

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target vantor
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/vantor "$@"
fi
echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset), so no window. To see the window" \
     "without a screen: xvfb-run -a -s \"-screen 0 1280x720x24\" ./build/vantor --frames 600" \
     "--screenshot shot.png; now playing the headless demo instead."
save_dir=$(mktemp -d)
trap 'rm -rf "$save_dir"' EXIT
./build/vantor --headless --script examples/demo.play --save-dir "$save_dir" "$@" |
  awk 'function flush() { if (n > 1) printf "  (the line above %d times in all)\n", n }
       $0 == last { n++; next } { flush(); print; last = $0; n = 1 } END { flush() }'
echo "demo: level 3 won with the hero's own controls (walk, kick), from set-up to the completion panel"
