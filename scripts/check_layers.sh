#!/usr/bin/env bash
# The engine layer stands on its own: src/platform includes no header of the game or the front ends,
# names no behaviour class the game registers and spells none of the game's tags (src/core/tags.hpp;
# the game hands the engine its hero's tag). Run by test.sh; exit 1 lists what is wrong.
set -euo pipefail
cd "$(dirname "$0")/.."

bad=0
game_folders=$(find src -mindepth 1 -maxdepth 1 -type d ! -name platform -printf '%f\n' | sort)

# Includes of another src folder, by root-relative or parent-relative path.
for folder in $game_folders; do
  if hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](\.\./)*${folder}/" src/platform); then
    echo "src/platform includes a header of src/${folder}:"
    echo "$hits"
    bad=1
  fi
done

# Every class the game registers: the C++ type and the name its reflection table gives
# (ClassBuilder<Type>("Name")).
classes=$(grep -rhoE 'ClassBuilder<[A-Za-z_0-9]+>\("[A-Za-z_0-9]+"\)' $(printf 'src/%s ' $game_folders) |
          sed -E 's/ClassBuilder<([A-Za-z_0-9]+)>\("([A-Za-z_0-9]+)"\)/\1\n\2/' | sort -u)
if [ -z "$classes" ]; then
  echo "check_layers: found no registered behaviour class in the game folders"
  exit 1
fi
for name in $classes; do
  # A one-letter type is a local alias for the class in its own table (using C = ...), not a name.
  [ "${#name}" -le 1 ] && continue
  # A member call of the same name (a standard lock's unlock()) is not the class.
  if hits=$(grep -rnw -- "$name" src/platform | grep -vE "(\.|->)${name}\(" | grep -w -- "$name"); then
    echo "src/platform names the behaviour class ${name}:"
    echo "$hits"
    bad=1
  fi
done

# Every tag of the game's header of tags, as the string literal that would spell it ("Player").
tags=$(sed -nE 's/^[[:space:]]*inline[[:space:]]+constexpr[[:space:]]+(const[[:space:]]+char[[:space:]]*\*|std::string_view)[[:space:]]*[A-Za-z_0-9]+[[:space:]]*=[[:space:]]*"([^"]*)"[[:space:]]*;.*/\2/p' src/core/tags.hpp | sort -u)
if [ -z "$tags" ]; then
  echo "check_layers: found no tag in src/core/tags.hpp"
  exit 1
fi
for tag in $tags; do
  if hits=$(grep -rnF -- "\"${tag}\"" src/platform); then
    echo "src/platform spells the game's tag \"${tag}\":"
    echo "$hits"
    bad=1
  fi
done

[ "$bad" -eq 0 ] && echo "layers: src/platform includes no game header, names none of: $(echo $classes)" &&
  echo "layers: src/platform spells none of the game's tags: $(echo $tags)"
exit "$bad"
