#!/usr/bin/env bash
# Takes the pictures in docs/pictures: the menu and level 3 in play in the phone window (--phone) of
# two phones, each held both ways, at their logical sizes (a virtual screen on which they fit at
# scale 1). Needs a build (./run.sh or the dev preset) and xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
out=docs/pictures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
for phone in iphone-14 pixel-7; do
  for way in portrait landscape; do
    dir="$work/$phone-$way"
    mkdir -p "$dir"
    (cd "$dir" && SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1100x1100x24" \
       "$OLDPWD/build/vantor" --quiet --phone "$phone-$way" --script "$OLDPWD/scripts/phone_pictures.play" \
       --save-dir "$dir/save" --scenes "$OLDPWD/scenes")
    for f in menu level; do
      cp "$dir/$f.png" "$out/$phone-$way-$f.png"
    done
  done
done
echo "pictures written to $out"
