#!/bin/sh
# The window beside the peer engine (Godot 3, Debian's godot3), both under the same GL driver (Mesa's
# llvmpipe on a virtual X screen of 1280x720) in one run:
#   - frames: the game's level 3 played by the autoplay in the window at each graphics quality (wall
#     time a frame), and the peer's 550 boxes with a sun shadow (project/bench.gd) without and with
#     4x multisampling;
#   - every level at Auto: the autoplay plays each level in the window, each frame 1/60 s of game
#     time drawn as fast as the machine allows, so that frames a second of wall time at or above 60
#     mean the game clock keeps to real time;
#   - start to the first frame on screen (the game with an empty and a filled program cache, the
#     peer), and the peak memory of each while playing.
# With BEFORE=DIR (a build of an earlier version: DIR/vantor and DIR/scenes) that version's level 3
# frame, start and memory are measured in the same run. With LEVELS_ONLY=1 only every level at Auto
# is measured (each row with the load average at its end: the machine may be shared).
#
# Usage: bench/peer/window/run.sh [BUILD_DIR]   (default build: the ci preset's)
# It installs xvfb and godot3 with apt-get when they are missing (sudo when not root).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${1:-$root/build}
game=$build/vantor
scenes=$root/scenes
[ -x "$game" ] || { echo "no $game: build the ci preset first" >&2; exit 2; }

need() {
    command -v "$1" >/dev/null 2>&1 && return 0
    if [ "$(id -u)" -eq 0 ]; then apt-get install -y "$2"; else sudo apt-get install -y "$2"; fi
}
need xvfb-run xvfb
need godot3 godot3

work=$(mktemp -d "${TMPDIR:-/tmp}/vantor-window-peer-XXXXXX")
trap 'rm -rf "$work"' EXIT
screen() { timeout 900 xvfb-run -a -s "-screen 0 1280x720x24" "$@"; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The process named NAME among the descendants of PID (none: empty).
descendant() {
    for child in $(pgrep -P "$2" || true); do
        if [ "$(cat "/proc/$child/comm" 2>/dev/null)" = "$1" ]; then echo "$child"; return; fi
        found=$(descendant "$1" "$child")
        if [ -n "$found" ]; then echo "$found"; return; fi
    done
}

# Peak resident memory (VmHWM, MB) of the process named NAME that COMMAND starts, while it runs.
peak_of() {
    name=$1; shift
    "$@" > "$work/out.txt" 2>&1 &
    runner=$!
    peak=0
    while kill -0 "$runner" 2>/dev/null; do
        pid=$(descendant "$name" "$runner")
        if [ -n "$pid" ]; then
            kb=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
            [ "${kb:-0}" -gt "$peak" ] && peak=$kb
        fi
        sleep 0.2
    done
    wait "$runner" || true
    echo $((peak / 1024))
}

echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -z "${LEVELS_ONLY:-}" ]; then
echo
echo "== level 3 in the window, 1280x720 (autoplay, wall time a frame) =="
for q in low medium high auto; do
    mkdir -p "$work/q-$q"
    printf '{"format":1,"settings":{"graphics":"%s"}}\n' "$q" > "$work/q-$q/settings.json"
    mb=$(peak_of vantor screen "$game" --autoplay --levels 3 --save-dir "$work/q-$q" --scenes "$scenes")
    echo "vantor $q: $(grep '^window:' "$work/out.txt" | sed 's/^window: //'); peak memory $mb MB"
done
if [ -n "${BEFORE:-}" ]; then
    mb=$(peak_of vantor screen "$BEFORE/vantor" --autoplay --levels 3 --scenes "$BEFORE/scenes")
    line=$(grep '^autoplay:' "$work/out.txt")
    frames=$(echo "$line" | sed 's/.*(\([0-9]*\) frames).*/\1/')
    wall=$(echo "$line" | sed 's/.*wall \([0-9.]*\) s.*/\1/')
    echo "before: $frames frames in $wall s of wall time ($(echo "$frames / $wall" | bc -l | cut -c1-5) a second); peak memory $mb MB"
fi
for m in 0 4; do
    mb=$(peak_of godot3 screen godot3 --path "$here/project" -s bench.gd -- msaa=$m frames=300)
    echo "peer, multisampling $m: $(grep '^peer frame' "$work/out.txt" | sed 's/^peer //'); peak memory $mb MB"
done
fi

echo
echo "== every level at Auto (autoplay in the window; 60 a second or more: the game clock keeps to real time) =="
for level in 1 2 3 4 5 6 7 8 9 10; do
    screen "$game" --autoplay --levels "$level" --scenes "$scenes" > "$work/out.txt" 2>&1 || true
    echo "level $level: $(grep '^window:' "$work/out.txt" | sed 's/^window: //;s/; graphics \(.*\) at \(step [0-9]*\).*/; \2/'); load $(cut -d' ' -f1 /proc/loadavg)"
done

[ -n "${LEVELS_ONLY:-}" ] && { echo; echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"; exit 0; }
echo
echo "== start to the first frame on screen =="
mkdir -p "$work/start"
for run in "empty program cache" "filled program cache" "filled program cache"; do
    VANTOR_REPORT_START=1 screen timeout -s INT 6 "$game" --save-dir "$work/start" --scenes "$scenes" \
        > "$work/out.txt" 2>&1 || true
    echo "vantor, $run: $(grep '^start:' "$work/out.txt" | sed 's/^start: first frame shown //;s/ at [0-9]* ms of the system clock//')"
done
for run in 1 2; do
    begun=$(now_ms)
    screen godot3 --path "$here/project" -s bench.gd -- msaa=0 frames=10 > "$work/out.txt" 2>&1 || true
    shown=$(grep '^peer first frame' "$work/out.txt" | sed 's/.* at \([0-9]*\) ms.*/\1/')
    # The peer's figure includes starting the virtual screen; so does the game's below.
    echo "peer: first frame $((shown - begun)) ms after the launch (with the virtual screen's start)"
    begun=$(now_ms)
    VANTOR_REPORT_START=1 screen timeout -s INT 6 "$game" --save-dir "$work/start" --scenes "$scenes" \
        > "$work/out.txt" 2>&1 || true
    shown=$(grep '^start:' "$work/out.txt" | sed 's/.* at \([0-9]*\) ms of the system clock/\1/')
    echo "vantor: first frame $((shown - begun)) ms after the launch (with the virtual screen's start)"
done
echo
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
