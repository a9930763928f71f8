#!/usr/bin/env bash
# The engine layer stands on its own: src/platform includes no header of the game or the front ends,
# names no behaviour class the game registers and spells none of the game's tags (src/core/tags.hpp;
# the game hands the engine its hero's tag). Split into its libraries, each library includes only
# itself and the libraries below it:
#   core: none of the others; navigation: core; physics: navigation and core; interface: core;
#   kit: all four (and, as the whole engine, no game folder).
# The renderer (src/render) includes nothing of the desktop window (src/desktop).
# Run by test.sh; exit 1 lists what is wrong.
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

# The libraries' directions, and includes by library path only (a bare "NAME.hpp" would pass by the
# folder of the file including it).
directions=""
if [ -d src/platform/core ]; then
  allowed() {
    case "$1" in
      core) echo "core" ;;
      navigation) echo "navigation core" ;;
      physics) echo "physics navigation core" ;;
      interface) echo "interface core" ;;
      kit) echo "kit physics navigation interface core" ;;
    esac
  }
  for lib in core navigation physics interface kit; do
    [ -d "src/platform/$lib" ] || { echo "src/platform/$lib is missing"; bad=1; continue; }
    ok=$(allowed "$lib")
    for other in core navigation physics interface kit; do
      case " $ok " in *" $other "*) continue ;; esac
      if hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]platform/${other}/" "src/platform/$lib"); then
        echo "src/platform/$lib includes a header of the $other library:"
        echo "$hits"
        bad=1
      fi
    done
    directions="$directions $lib: $(echo $ok | sed 's/^[a-z]* *//;s/^$/-/' | tr ' ' ',');"
  done
  if hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src/platform | grep -vE '#[[:space:]]*include[[:space:]]*"platform/(core|navigation|physics|interface|kit)/'); then
    echo "src/platform includes by a path that names no library:"
    echo "$hits"
    bad=1
  fi
  if stray=$(find src/platform -maxdepth 1 -type f ! -name CMakeLists.txt | grep .); then
    echo "src/platform holds files in no library folder (each belongs in its library folder):"
    echo "$stray"
    bad=1
  fi
fi

[ "$bad" -eq 0 ] && [ -n "$directions" ] && echo "layers: libraries over$directions"

# The renderer stands apart from the desktop window: src/render includes nothing of src/desktop.
if hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](\.\./)*desktop/" src/render); then
  echo "src/render includes a header of src/desktop:"
  echo "$hits"
  bad=1
fi
# Nor the window's libraries (SDL's window, events, sound; the inspector).
if hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](SDL\.h|SDL_video\.h|SDL_events\.h|SDL_mixer\.h|imgui)" src/render); then
  echo "src/render includes a window, sound or inspector header:"
  echo "$hits"
  bad=1
fi

[ "$bad" -eq 0 ] && echo "layers: src/render includes nothing of src/desktop"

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
