#!/bin/sh
# The physics workload on this engine (build/bench/vantor_workload_bench) and on the peer engine
# (Godot 3 from Debian, its headless server build: installed here when missing), paired runs pinned
# to one core: each round runs every case on both sides, one after the other. Prints each round's
# figures and the medians, in microseconds per frame (60 frames a second, physics at 50 steps a
# second on both sides).
#   bench/peer/physics/run.sh [BUILD_DIR]    env: CORE (default 2), ROUNDS (default 3)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${1:-$root/build}
core=${CORE:-2}
rounds=${ROUNDS:-3}

if ! command -v godot3-server >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends godot3-server
fi
ours="$build/bench/vantor_workload_bench"
if [ ! -x "$ours" ]; then
    echo "run.sh: $ours is missing (cmake --build --preset ci --target vantor_workload_bench)" >&2
    exit 2
fi

project=$(mktemp -d)
trap 'rm -rf "$project"' EXIT
cp "$here/workload.gd" "$project/"
printf '[physics]\ncommon/physics_fps=50\n' >"$project/project.godot"

# case name, our benchmark, the peer's arguments
cases="no_physics|PeerWorkloadFrame/0$|physics=0
physics_100_volumes|PeerWorkloadFrame/1$|physics=1 volumes=100
physics_1000_volumes|VolumesFrame/1000$|physics=1 volumes=1000"

results="$project/results"
: >"$results"
round=1
while [ "$round" -le "$rounds" ]; do
    echo "$cases" | while IFS='|' read -r name filter args; do
        us=$(taskset -c "$core" "$ours" --benchmark_filter="$filter" --benchmark_format=csv 2>/dev/null |
            awk -F, 'NR > 1 && $1 ~ /Frame/ { print $3 }')
        # shellcheck disable=SC2086 # the peer's arguments are words
        peer=$(taskset -c "$core" timeout 600 godot3-server --path "$project" -s workload.gd --fixed-fps 60 \
            -- $args 2>/dev/null | awk '/^frame_us/ { print $2 }')
        echo "round $round  $name  ours ${us} us  peer ${peer} us"
        echo "$name $us $peer" >>"$results"
    done
    round=$((round + 1))
done

echo "medians of $rounds rounds (core $core):"
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for name in $(echo "$cases" | cut -d'|' -f1); do
    o=$(awk -v n="$name" '$1 == n { print $2 }' "$results" | median)
    p=$(awk -v n="$name" '$1 == n { print $3 }' "$results" | median)
    awk -v n="$name" -v o="$o" -v p="$p" 'BEGIN { printf "  %-22s ours %8.2f us  peer %8.2f us  %5.1fx\n", n, o, p, p / o }'
done
