#!/usr/bin/env bash
# Takes the pictures in docs/screenshots at full size in a window on a virtual screen: the window
# journey (menu, briefing, level 3 in play, completion panel) and scripts/screenshots.play (level
# selection, flight, a fight). Needs a build (./run.sh or the dev preset) and xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
out=docs/screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for script in tests/desktop/window_journey.play scripts/screenshots.play; do
  (cd "$work" && SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" \
     "$OLDPWD/build/vantor" --quiet --window 1280x720 --script "$OLDPWD/$script" \
     --save-dir "$work/save-$(basename "$script")" --scenes "$OLDPWD/scenes")
done
mkdir -p "$out"
for f in menu briefing play1 complete level_select flying fight; do
  cp "$work/$f.png" "$out/$f.png"
done
echo "pictures written to $out"
