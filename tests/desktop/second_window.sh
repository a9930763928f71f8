#!/bin/sh
# A window opened on a save folder that another game holds: it says so, plays with saving off (its
# picture shows the notice strip), exits as usual, and the holder's saved progress stands.
#
# usage: second_window.sh XVFB_RUN VANTOR SCENES WORKDIR PICTURE_CHECK
set -u
xvfb=$1 vantor=$2 scenes=$3 work=$4 check=$5
rm -rf "$work" && mkdir -p "$work/save" || exit 1

# The holder: a script that saves its coins at once and then plays on; stopped while the window runs.
printf 'store Coins 500\nlaunch\nseconds 86400\n' >"$work/holder.play"
"$vantor" --headless --quiet --script "$work/holder.play" --save-dir "$work/save" --scenes "$scenes" &
holder=$!
tries=0
until grep -q '"Coins":500' "$work/save/progress.json" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 3000 ]; then
        echo "the holder never saved"
        kill -9 $holder
        exit 1
    fi
    sleep 0.01
done
kill -STOP $holder

"$xvfb" -a -s '-screen 0 1280x720x24' "$vantor" --fps 20 --window 640x360 --frames 10 \
    --screenshot "$work/notice.png" --save-dir "$work/save" --scenes "$scenes" >"$work/window.out" 2>&1
rc=$?
kill -9 $holder
wait $holder 2>/dev/null
cat "$work/window.out"

status=0
if [ $rc -ne 0 ]; then
    echo "the window exited with $rc"
    status=1
fi
if ! grep -q "vantor: $work/save is in use by another game (process $holder): this window plays with saving off" \
    "$work/window.out"; then
    echo "the window did not say that another game holds the folder"
    status=1
fi
saved=$(cat "$work/save/progress.json")
if [ "$saved" != '{"format":1,"values":{"Coins":500}}' ]; then
    echo "the holder's progress changed: $saved"
    status=1
fi
"$check" --notice "$work/notice.png" || status=1
exit $status
