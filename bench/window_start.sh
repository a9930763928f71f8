#!/bin/sh
# Launch to the first drawn window frame: the game started RUNS times (default 15) on one virtual X
# screen (Xvfb, 1280x720), each run ended with SIGINT once its first frame is shown, in two states:
#   - cold: a new save folder (no program cache file) and an empty Mesa shader cache folder
#     (MESA_SHADER_CACHE_DIR), so the driver compiles everything; the files the run reads are in the
#     system's page cache already (the runs before it read them);
#   - warm: the save folder and the Mesa cache folder as a few seconds in the menu left them.
# Each line gives the median, the lowest and the highest of the runs, from the launch (the time
# before the exec, this script's clock) to the first frame on the screen (the game's line), of the
# parts its VANTOR_REPORT_START line names (before main: the launch to the program's statics, the
# loading of its libraries), and the median time of each of its marks.
#
# Usage: bench/window_start.sh [BUILD_DIR] [RUNS]   (default build: the ci preset's)
# It needs Xvfb (Debian package xvfb). With BEFORE=DIR (DIR/vantor and DIR/scenes, an earlier
# build) that build is measured in the same way, the two taking turns run for run (its marks only
# when it prints them).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build}
runs=${2:-15}
game=$build/vantor
scenes=$root/scenes
[ -x "$game" ] || { echo "no $game: build the ci preset first" >&2; exit 2; }
command -v Xvfb >/dev/null 2>&1 || { echo "no Xvfb (Debian package xvfb)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vantor-start-XXXXXX")
display=""
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A free display number: the first whose lock file is not there.
for n in $(seq 90 150); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 2; }
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp > "$work/xvfb.txt" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# One start of GAME (its scenes SCENES) with save folder SAVE and Mesa cache MESA, its marks appended
# to MARKS: prints "TOTAL WINDOW SESSION FIRST BEFORE_MAIN" in ms, or "fail".
one_start() {
    out="$work/out.txt"
    begun=$(now_ms)
    DISPLAY=$display MESA_SHADER_CACHE_DIR=$4 VANTOR_REPORT_START=1 SDL_AUDIODRIVER=dummy \
        timeout 20 "$1" --save-dir "$3" --scenes "$2" > "$out" 2>&1 &
    pid=$!
    for _ in $(seq 400); do
        grep -q '^start: first frame shown' "$out" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
    done
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    line=$(grep -m1 '^start: first frame shown' "$out" || true)
    [ -n "$line" ] || { echo fail; return; }
    shown=$(echo "$line" | sed 's/.* at \([0-9]*\) ms of the system clock.*/\1/')
    window=$(echo "$line" | sed 's/.*(window and renderers \([0-9.]*\) ms.*/\1/')
    session=$(echo "$line" | sed 's/.*session and menu \([0-9.]*\) ms.*/\1/')
    first=$(echo "$line" | sed 's/.*the first frame \([0-9.]*\) ms.*/\1/')
    began=$(grep -m1 '^start marks: the program began at' "$out" | sed 's/.*began at \([0-9]*\) ms.*/\1/')
    # Each phase's mark, "NAME=MS" (the time since the program began), for the medians below.
    grep -m1 'marks (ms): ' "$out" | sed 's/.*marks (ms): //' | tr ',' '\n' |
        sed 's/^ *//;s/ \([0-9.]*\)$/=\1/;s/ /_/g' >> "$5"
    echo "$((shown - begun)) $window $session $first $([ -n "$began" ] && echo $((began - begun)) || echo -)"
}

# Median, lowest and highest of the numbers in column C of FILE.
stats() {
    sort -n -k"$2" "$1" | awk -v c="$2" '$c != "-" { v[++n] = $c } END {
        if (n == 0) { print "-"; exit }
        m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        printf "%.0f (%.0f-%.0f)", m, v[1], v[n] }'
}

# The builds measured: "LABEL GAME SCENES" a line.
builds="this $game $scenes"
[ -n "${BEFORE:-}" ] && builds="$builds
before $BEFORE/vantor $BEFORE/scenes"
fails=0
for_each_build() { # COMMAND: runs COMMAND LABEL GAME SCENES for each build
    echo "$builds" | while read -r label g s; do "$1" "$label" "$g" "$s"; done
}
fresh() { # LABEL
    rm -rf "$work/save-$1" "$work/mesa-$1"
    mkdir -p "$work/save-$1" "$work/mesa-$1"
}
cold_run() { # LABEL GAME SCENES
    fresh "$1"
    r=$(one_start "$2" "$3" "$work/save-$1" "$work/mesa-$1" "$work/cold-$1.marks")
    if [ "$r" = fail ]; then echo "$1 cold" >> "$work/fails.txt"; else echo "$r" >> "$work/cold-$1.txt"; fi
}
# Warm: the caches as a session of a few seconds in the menu leaves them (the driver writes its cache
# from a thread of its own, so a run ended at its first frame may leave entries out).
fill_caches() { # LABEL GAME SCENES
    fresh "$1"
    DISPLAY=$display MESA_SHADER_CACHE_DIR=$work/mesa-$1 SDL_AUDIODRIVER=dummy \
        timeout -s INT 4 "$2" --save-dir "$work/save-$1" --scenes "$3" > /dev/null 2>&1 || true
}
warm_run() { # LABEL GAME SCENES
    r=$(one_start "$2" "$3" "$work/save-$1" "$work/mesa-$1" "$work/warm-$1.marks")
    if [ "$r" = fail ]; then echo "$1 warm" >> "$work/fails.txt"; else echo "$r" >> "$work/warm-$1.txt"; fi
}
report() { # LABEL
    for state in cold warm; do
        f="$work/$state-$1.txt"
        [ -e "$f" ] || continue
        echo "$1, $state ($(wc -l < "$f") runs): launch to first frame $(stats "$f" 1) ms; before main" \
             "$(stats "$f" 5), window and renderers $(stats "$f" 2), session and menu $(stats "$f" 3)," \
             "the first frame $(stats "$f" 4)"
        # The median time of each mark since the program began, in the order they came.
        printf '  marks (median ms since the program began):'
        awk -F= '{ if (!($1 in n)) order[++k] = $1; v[$1, ++n[$1]] = $2 } END {
            for (i = 1; i <= k; ++i) {
                name = order[i]; c = n[name]
                for (a = 1; a <= c; ++a) s[a] = v[name, a] + 0
                for (a = 1; a <= c; ++a) for (b = a + 1; b <= c; ++b) if (s[b] < s[a]) { t = s[a]; s[a] = s[b]; s[b] = t }
                m = (c % 2) ? s[(c + 1) / 2] : (s[c / 2] + s[c / 2 + 1]) / 2
                gsub("_", " ", name); printf "%s %s %.0f", (i > 1 ? "," : ""), name, m
            }
            print "" }' "$work/$state-$1.marks" 2>/dev/null || echo
    done
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); mesa: $(dpkg-query -W -f '${Version}' libgl1-mesa-dri 2>/dev/null || echo unknown)"
# The builds take turns, run for run, so that the machine's load falls on both alike.
for i in $(seq "$runs"); do for_each_build cold_run; done
for_each_build fill_caches
for i in $(seq "$runs"); do for_each_build warm_run; done
for_each_build report
[ -e "$work/fails.txt" ] && echo "runs that showed no first frame: $(tr '\n' ' ' < "$work/fails.txt")"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
