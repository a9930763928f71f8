#!/usr/bin/env bash
# Takes the pictures in docs/screenshots at full size in a window on a virtual screen: the window
# journey (menu, briefing, level 3 in play, completion panel), scripts/screenshots.play (level
# selection, flight, the bolt in a fight, level 1's and level 9's cut scenes) and scripts/screenshots_levels.play (the ten levels in play,
# a kick landing, a knock-out, the laser, a carry, the character panel, two cut scenes); and in
# docs/screenshots/layout, scripts/layout.play (menu, character
# panel, HUD below the banner, completion and failure panels) in windows of 800x600, 1280x720,
# 1920x1080 and 2560x1080. Needs a build (./run.sh or the dev preset) and xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
out=docs/screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for script in tests/desktop/window_journey.play scripts/screenshots.play scripts/screenshots_levels.play; do
  (cd "$work" && SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" \
     "$OLDPWD/build/vantor" --quiet --window 1280x720 --script "$OLDPWD/$script" \
     --save-dir "$work/save-$(basename "$script")" --scenes "$OLDPWD/scenes")
done
mkdir -p "$out"
for f in menu briefing play1 complete level_select flying fight \
         level1 level2 level3 level4 level5 level6 level7 level8 level9 level10 \
         hit knockout laser carry characters cutscene1 cutscene2; do
  cp "$work/$f.png" "$out/$f.png"
done
for f in cutscene_plane cutscene_chase; do
  cp "$work/$f.png" "$out/$f.png"
done
mkdir -p "$out/layout"
for size in 800x600 1280x720 1920x1080 2560x1080; do
  dir="$work/layout-$size"
  mkdir -p "$dir"
  (cd "$dir" && SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 2560x1080x24" \
     "$OLDPWD/build/vantor" --quiet --fps 30 --window "$size" --script "$OLDPWD/scripts/layout.play" \
     --save-dir "$dir/save" --scenes "$OLDPWD/scenes")
  for f in menu characters hud complete fail; do
    cp "$dir/$f.png" "$out/layout/$size-$f.png"
  done
done
echo "pictures written to $out"
