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
echo launch >"$script"
i=0
while [ $i -lt 4000 ]; do
    cat >>"$script" <<'ROUND'
store Coins 1250
store Car1 0
click /GarageCanvas/GarageButton
click CarSelection._rightButton
click CarSelection._buy
expect store Car1 1
click /GarageCanvas/CarSelection_pnl/Back
ROUND
    i=$((i + 1))
done

# The whole script once, to be sure it passes and to know how long it runs.
"$vantor" --headless --quiet --script "$script" --save-dir "$work/full" --scenes "$scenes" || {
    echo "the purchase loop does not pass on its own"
    exit 1
}

checked=0
for delay in 0.01 0.02 0.03 0.04 0.05 0.06 0.07 0.08 0.09 0.1 0.11 0.12 0.13 0.14 0.15 0.16 0.18 0.2 \
    0.22 0.24 0.26 0.28 0.3 0.33 0.36 0.4 0.45; do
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
