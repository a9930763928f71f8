#!/bin/sh
# A new level in a copy of the scenes: one row appended to its level table and one level file, then
# the level played through the runner (level11.play, or SCRIPT), or by the autoplay bot (--autoplay
# and its options). add_level.sh VANTOR SCENES WORK [SCRIPT | --autoplay [OPTION...]]
set -e
vantor=$1 scenes=$2 work=$3 here=$(dirname "$0")
script=${4:-$here/level11.play}
rm -rf "$work"
mkdir -p "$work"
cp -R "$scenes" "$work/scenes"
# The row goes after the last row of the table, before the list's closing bracket.
awk -v row="$(cat "$here/row.json")" '/^  \]$/ { print row } { print }' "$scenes/levels.json" > "$work/scenes/levels.json"
cp "$here/level11.json" "$work/scenes/levels/level11.json"
"$vantor" --check-scenes --scenes "$work/scenes"
if [ "$script" = --autoplay ]; then
  shift 3
  exec "$vantor" --headless "$@" --save-dir "$work/save" --scenes "$work/scenes"
fi
exec "$vantor" --headless --script "$script" --save-dir "$work/save" --scenes "$work/scenes"
