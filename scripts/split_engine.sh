#!/usr/bin/env bash
# Splits src/platform into its five libraries (core, navigation, physics, interface, kit): moves each
# file into its library's folder by name (git mv; anything not named below is core), rewrites every
# include of an engine header in src/, tests/, bench/ and fuzz/ to "platform/LIBRARY/NAME.hpp", and
# writes src/platform/CMakeLists.txt for the split layout (each library globs its own folder, so a
# file added later only needs its place in library_of).
#
# Safe to run again: files already in a library folder stay, includes already rewritten are left, a
# file added to src/platform since is moved and its includes rewritten. Run from anywhere in the
# repository with a clean tree, then build, test and commit.
set -euo pipefail
cd "$(dirname "$0")/.."

# The library of an engine file, by its name without extension.
library_of() {
  case "$1" in
    navigation | navigation_* | nav_crowd) echo navigation ;;
    # The agents are stepped by the physics system and read its colliders: physics, over navigation.
    collider | physics_* | nav_agent) echo physics ;;
    virtual_controls) echo interface ;;
    fighter | enemy_ai | game_controller | locomotion | fly_mode | orbit_camera | path_follower | \
      behaviour_manager | kit_register) echo kit ;;
    # Everything else, and whatever is new, is core (the widgets and virtual axes too: the core's
    # input hit-tests the widgets and the engine owns the axes).
    *) echo core ;;
  esac
}

libraries="core navigation physics interface kit"

# 1. Move the files.
moved=0
for file in src/platform/*; do
  [ -f "$file" ] || continue
  base=$(basename "$file")
  [ "$base" = CMakeLists.txt ] && continue
  name=${base%%.*}
  lib=$(library_of "$name")
  mkdir -p "src/platform/$lib"
  git mv "$file" "src/platform/$lib/$base"
  moved=$((moved + 1))
done
echo "split_engine: moved $moved files"

# 2. Rewrite the includes: "platform/NAME.hpp" everywhere, and a bare "NAME.hpp" inside the engine.
rules=/tmp/split_engine.$$.sed
trap 'rm -f "$rules"' EXIT
: >"$rules"
for lib in $libraries; do
  [ -d "src/platform/$lib" ] || continue
  for header in "src/platform/$lib"/*.hpp; do
    [ -f "$header" ] || continue
    name=$(basename "$header" .hpp)
    printf 's#^([[:space:]]*\\#[[:space:]]*include[[:space:]]*")platform/%s\\.hpp"#\\1platform/%s/%s.hpp"#\n' \
      "$name" "$lib" "$name" >>"$rules"
  done
done
mapfile -t sources < <(git ls-files -- src tests bench fuzz | grep -E '\.(hpp|cpp|h|cc)$' || true)
[ "${#sources[@]}" -gt 0 ] && sed -E -i -f "$rules" "${sources[@]}"

: >"$rules"
for lib in $libraries; do
  [ -d "src/platform/$lib" ] || continue
  for header in "src/platform/$lib"/*.hpp; do
    [ -f "$header" ] || continue
    name=$(basename "$header" .hpp)
    printf 's#^([[:space:]]*\\#[[:space:]]*include[[:space:]]*")%s\\.hpp"#\\1platform/%s/%s.hpp"#\n' \
      "$name" "$lib" "$name" >>"$rules"
  done
done
mapfile -t engine_sources < <(git ls-files -- src/platform | grep -E '\.(hpp|cpp)$' || true)
[ "${#engine_sources[@]}" -gt 0 ] && sed -E -i -f "$rules" "${engine_sources[@]}"

# The documents' paths of engine files ("src/platform/NAME.hpp" or .cpp).
: >"$rules"
for lib in $libraries; do
  [ -d "src/platform/$lib" ] || continue
  for file in "src/platform/$lib"/*.hpp "src/platform/$lib"/*.cpp; do
    [ -f "$file" ] || continue
    base=$(basename "$file")
    printf 's#src/platform/%s([^a-z_]|$)#src/platform/%s/%s\\1#g\n' "${base//./\\.}" "$lib" "$base" >>"$rules"
  done
done
mapfile -t documents < <(git ls-files -- README.md docs | grep -E '\.md$' || true)
[ "${#documents[@]}" -gt 0 ] && sed -E -i -f "$rules" "${documents[@]}"

# 3. The engine's CMake list for the split layout.
cat >src/platform/CMakeLists.txt <<'CMAKE'
# The engine layer: five libraries, each in its own folder with its own include root, so that a
# library compiles only against the headers of itself and the libraries below it:
#
#   vantor_core        objects, components, behaviours, transforms, scenes and their loader,
#                      reflection, delayed actions, references, log, services, input, widgets and
#                      virtual axes, the progress store
#   vantor_navigation  navigation meshes, their cache and crowds (Recast/Detour)       core
#   vantor_physics     colliders, bodies, contacts, queries, navigation agents (Bullet) navigation, core
#   vantor_interface   on-screen sticks and buttons                                   core
#   vantor_kit         fighting, enemy AI, game controller, locomotion, FlyMode,       all four
#                      orbit camera, path follower, behaviour manager
#
# vantor_platform is all five, for the game and the tests. An include is written
# "platform/LIBRARY/NAME.hpp"; scripts/check_layers.sh checks the same directions by the includes.
# Each library takes every .cpp of its folder (scripts/split_engine.sh says which folder a file is in).

# Physics over Bullet and navigation over Recast/Detour. Bullet's own CMake config is broken on
# Debian, so pkg-config; Recast/Detour ships neither, so its headers and libraries are found here.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
find_path(RECAST_INCLUDE_DIR recastnavigation/Recast.h REQUIRED)
find_library(RECAST_LIBRARY Recast REQUIRED)
find_library(DETOUR_LIBRARY Detour REQUIRED)
find_library(DETOUR_CROWD_LIBRARY DetourCrowd REQUIRED)
add_library(vantor_recast INTERFACE)
target_include_directories(vantor_recast SYSTEM INTERFACE ${RECAST_INCLUDE_DIR})
target_link_libraries(vantor_recast INTERFACE ${DETOUR_CROWD_LIBRARY} ${DETOUR_LIBRARY} ${RECAST_LIBRARY})

# A library of FOLDER over the libraries after it. Its include root holds nothing but
# platform/FOLDER, a link to the folder: no game header and no library above it can be included.
function(vantor_engine_library target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${target} STATIC ${sources})
  set(root ${CMAKE_BINARY_DIR}/include/platform-${folder})
  file(MAKE_DIRECTORY ${root}/platform)
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${folder} ${root}/platform/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${ARGN})
  vantor_warnings(${target})
endfunction()

vantor_engine_library(vantor_core core nlohmann_json::nlohmann_json glm::glm fmt::fmt Threads::Threads)
target_compile_definitions(vantor_core PUBLIC GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL)
vantor_engine_library(vantor_navigation navigation vantor_core)
target_link_libraries(vantor_navigation PRIVATE vantor_recast)
vantor_engine_library(vantor_physics physics vantor_navigation vantor_core)
target_link_libraries(vantor_physics PRIVATE PkgConfig::BULLET vantor_recast)
vantor_engine_library(vantor_interface interface vantor_core)
vantor_engine_library(vantor_kit kit vantor_physics vantor_interface vantor_navigation vantor_core)

add_library(vantor_platform INTERFACE)
target_link_libraries(vantor_platform INTERFACE vantor_kit vantor_physics vantor_navigation vantor_interface vantor_core)
CMAKE

# 4. What is left to check by hand.
# (tests/platform's own headers, such as test_support.hpp, are included as "platform/NAME.hpp" too.)
leftover=$(git grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/[a-z_]+\.hpp"' -- src tests bench fuzz |
  while IFS= read -r hit; do
    path=$(echo "$hit" | sed -E 's/.*include[[:space:]]*"([^"]+)".*/\1/')
    [ -f "tests/$path" ] || echo "$hit"
  done || true)
if [ -n "$leftover" ]; then
  echo "split_engine: includes of engine headers that are not in any library folder:"
  echo "$leftover"
  exit 1
fi
echo "split_engine: done; now build, run ctest and scripts/check_layers.sh, and commit"
