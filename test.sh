#!/usr/bin/env bash
# Sets up everything on a fresh Debian machine and runs every test: the build with warnings as
# errors, then the whole suite again under the address and undefined-behaviour sanitizers and under the
# thread sanitizer, then a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vantor_install_deps

scripts/check_layers.sh

jobs=$(nproc)
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

./fuzz.sh 20
