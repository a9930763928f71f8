#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang-14 with ASan+UBSan) and runs each for SECONDS
# (default 60), seeded from the real files: progress saves, the scene files (and scenes with instances
# and includes in fuzz/seeds/scenes), the play scripts and a navigation-mesh cache file that the
# game's own cache writes for the target's ground.
# New inputs collect in build-fuzz/corpus/TARGET; a crash is kept in build-fuzz/crashes and fails the run.
set -euo pipefail
cd "$(dirname "$0")"
seconds=${1:-60}
source scripts/deps.sh
vantor_install_deps

cmake --preset fuzz >/dev/null
targets=(progress_file_fuzz scene_file_fuzz play_script_fuzz navmesh_cache_fuzz settings_file_fuzz program_cache_fuzz)
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"

# The cache file's seed, written anew by this build (its format and Detour's version are this build's).
rm -rf build-fuzz/seeds/navmesh
VANTOR_NAVMESH_SEED_DIR=build-fuzz/seeds/navmesh build-fuzz/fuzz/navmesh_cache_fuzz >/dev/null
rm -rf build-fuzz/seeds/programs && mkdir -p build-fuzz/seeds/programs
VANTOR_PROGRAM_CACHE_SEED_DIR=build-fuzz/seeds/programs build-fuzz/fuzz/program_cache_fuzz -runs=0 >/dev/null 2>&1

declare -A seeds=(
  [progress_file_fuzz]="fuzz/seeds/progress"
  [scene_file_fuzz]="scenes tests/app/scenes fuzz/seeds/scenes tests/play/bad_instances"
  [play_script_fuzz]="tests/play examples"
  [navmesh_cache_fuzz]="build-fuzz/seeds/navmesh"
  [settings_file_fuzz]="fuzz/seeds/settings"
  [program_cache_fuzz]="build-fuzz/seeds/programs"
)
declare -A max_len=([progress_file_fuzz]=4096 [scene_file_fuzz]=131072 [play_script_fuzz]=8192
                    [navmesh_cache_fuzz]=16384 [settings_file_fuzz]=4096 [program_cache_fuzz]=4096)

mkdir -p build-fuzz/crashes
status=0
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "== $target for ${seconds}s"
  # shellcheck disable=SC2086 # the seed folders are words
  if ! build-fuzz/fuzz/$target -max_total_time="$seconds" -max_len="${max_len[$target]}" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/crashes/$target-" "$corpus" ${seeds[$target]} \
      > "build-fuzz/$target.log" 2>&1; then
    echo "$target found a crash: see build-fuzz/$target.log and build-fuzz/crashes/"
    tail -40 "build-fuzz/$target.log"
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "build-fuzz/$target.log" | tr '\n' ' '
    echo
  fi
done
exit $status
