#!/usr/bin/env bash
# Sets up everything on a fresh Debian machine, builds the game and runs it: in a window when there
# is a display (DISPLAY or WAYLAND_DISPLAY). Without one it says so and shows the autoplay bot
# playing all ten missions headless from an empty store (a temporary save folder), one line a level.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vantor_install_deps

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target vantor
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/vantor "$@"
fi
echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset), so no window. To play in a window"
echo "  without a screen: xvfb-run -a -s \"-screen 0 1280x720x24\" ./build/vantor (or --autoplay to watch"
echo "  the bot there). Now the autoplay bot plays the ten missions headless with the hero's own controls:"
exec ./build/vantor --headless --autoplay "$@"
