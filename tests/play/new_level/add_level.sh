#!/bin/sh
# A new level in a copy of the scenes: one row appended to its level table and one level file, then
# the level played through the runner. add_level.sh VANTOR SCENES WORK
set -e
vantor=$1 scenes=$2 work=$3 here=$(dirname "$0")
rm -rf "$work"
mkdir -p "$work"
cp -R "$scenes" "$work/scenes"
# The row goes after the last row of the table, before the list's closing bracket.
awk -v row="$(cat "$here/row.json")" '/^  \]$/ { print row } { print }' "$scenes/levels.json" > "$work/scenes/levels.json"
cp "$here/level11.json" "$work/scenes/levels/level11.json"
"$vantor" --check-scenes --scenes "$work/scenes"
exec "$vantor" --headless --script "$here/level11.play" --save-dir "$work/save" --scenes "$work/scenes"
