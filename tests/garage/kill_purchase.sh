#!/bin/sh
# A car purchase takes the coins and marks the car owned in one save: the game is killed (-9) at
# many moments while it buys the same car again and again, and every save file left behind holds
# either the coins or the car, never the coins taken with the car not owned.
#
# usage: kill_purchase.sh VANTOR SCENES WORKDIR
set -u
vantor=$1 scenes=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1

# Each round: 1250 coins and car 1 not owned (saved in that order, so a save between the two holds
# 1250 coins and car 1 owned), then the car is bought: 0 coins, car 1 owned.
script=$work/purchase_loop.play
printf "store check 1\nlaunch\n" >"$script"
i=0
while [ $i -lt 1000 ]; do
    cat >>"$script" <<'ROUND'
store Coins 1250
store Car1 0
click /Canvas/GarageButton
click CarSelection._rightButton
click CarSelection._buy
expect store Car1 1
click /GarageCanvas/CarSelection_pnl/Back
ROUND
    i=$((i + 1))
done

# The whole script once, to be sure it passes and to know how long it runs: the kills are spread
# over that time, so a slow build (a sanitizer's) is killed in its purchases too, not before them.
start=$(date +%s.%N)
"$vantor" --headless --quiet --script "$script" --save-dir "$work/full" --scenes "$scenes" || {
    echo "the purchase loop does not pass on its own"
    exit 1
}
took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')

checked=0
for part in 3 6 10 14 19 24 30 37 45 54 64 75 87 95; do
    delay=$(awk -v t="$took" -v p="$part" 'BEGIN { printf "%.3f", t * p / 100 }')
    save=$work/kill-$delay
    "$vantor" --headless --quiet --script "$script" --save-dir "$save" --scenes "$scenes" >/dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    kill -9 $pid 2>/dev/null
    wait $pid 2>/dev/null
    file=$save/progress.json
    [ -f "$file" ] || continue
    text=$(cat "$file")
    case $text in
    '{"format":1,"values":{'*'}}') ;;
    *)
        echo "killed after ${delay}s: damaged save: $text"
        exit 1
        ;;
    esac
    coins=$(printf '%s' "$text" | sed -n 's/.*"Coins":\(-\{0,1\}[0-9]*\).*/\1/p')
    car=$(printf '%s' "$text" | sed -n 's/.*"Car1":\([0-9]*\).*/\1/p')
    [ -n "$coins" ] || continue # killed before the first round was saved
    [ -n "$car" ] || car=0
    if [ "$coins" = 0 ] && [ "$car" = 0 ]; then
        echo "killed after ${delay}s: the coins are taken and car 1 is not owned: $text"
        exit 1
    fi
    case "$coins:$car" in
    1250:0 | 1250:1 | 0:1) checked=$((checked + 1)) ;;
    *)
        echo "killed after ${delay}s: a save no round can leave: $text"
        exit 1
        ;;
    esac
done
echo "$checked saves checked"
[ $checked -gt 0 ]
