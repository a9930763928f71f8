#!/bin/sh
# The game as a player gets it: installed with `cmake --install` into a scratch prefix, and packaged
# with `cpack -G DEB` and unpacked into a scratch root (dpkg-deb -x), both outside the source tree.
# Each copy has its files in their places (the scene files, the desktop entry, the icon at every
# size as a PNG of that size), tells its version, and finds its scenes itself: the packaged one plays
# the whole game with the autoplay bot. The package depends on the package of every shared library
# the executable loads. An executable without its scene files says where it looked.
#
# With the window built, the packaged copy also opens it on a virtual screen and saves a picture.
#
# usage: package_test.sh BUILD_DIR VERSION ICON_SIZES("48;64;...") WITH_WINDOW(ON|OFF) [XVFB_RUN]
set -u
build=$1
version=$2
sizes=$(printf '%s' "$3" | tr ';' ' ')
window=$4
xvfb_run=${5:-}
bad=0
fail() {
    echo "FAIL: $*"
    bad=1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantor-package-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
# The runs keep their caches and saves in the scratch folder, never in the user's own.
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" XDG_CACHE_HOME="$scratch/home/cache"
mkdir -p "$HOME"
cd "$scratch" || exit 1

# check_tree ROOT PREFIX: the installed files under ROOT/PREFIX, and the executable's version.
check_tree() {
    root=$1/$2
    for f in bin/vantor share/vantor/scenes/Gameplay.json share/vantor/scenes/Main_Menu.json \
             share/applications/vantor.desktop; do
        [ -f "$root/$f" ] || fail "$root/$f is not installed"
    done
    [ -x "$root/bin/vantor" ] || fail "$root/bin/vantor is not executable"
    desktop=$root/share/applications/vantor.desktop
    for line in "Type=Application" "Name=Vantor Rescue" "Exec=vantor" "Icon=vantor" "Categories=Game;ActionGame;"; do
        grep -qxF "$line" "$desktop" || fail "$desktop lacks the line $line"
    done
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || fail "$desktop is not a valid desktop entry"
    else
        fail "desktop-file-validate is missing (Debian package desktop-file-utils, scripts/deps.sh)"
    fi
    for s in $sizes; do
        png=$root/share/icons/hicolor/${s}x${s}/apps/vantor.png
        if [ ! -f "$png" ]; then
            fail "$png is not installed"
            continue
        fi
        # The PNG signature, then IHDR's width and height (big-endian) and 8-bit RGBA.
        head=$(od -An -tu1 -N26 "$png" | tr -s ' \n' ' ')
        want=" 137 80 78 71 13 10 26 10 0 0 0 13 73 72 68 82 0 0 $((s / 256)) $((s % 256)) 0 0 $((s / 256)) $((s % 256)) 8 6 "
        [ "$head" = "$want" ] || fail "$png is not a ${s}x${s} RGBA PNG (header:$head)"
    done
    out=$("$root/bin/vantor" --version 2>&1)
    [ "$out" = "vantor $version" ] || fail "$root/bin/vantor --version printed \"$out\", not \"vantor $version\""
}

# 1. cmake --install into a scratch prefix: the files, the version, and the installed scenes found.
cmake --install "$build" --prefix "$scratch/prefix" >install.log 2>&1 || { cat install.log; fail "cmake --install failed"; }
check_tree "$scratch" prefix
"$scratch/prefix/bin/vantor" --check-scenes >check.log 2>&1 || { cat check.log; fail "the installed copy does not load its scenes"; }
grep -qx "Gameplay: ok" check.log || fail "the installed copy's --check-scenes: $(cat check.log)"

# 2. The executable alone, without its scenes: status 1 and the places it looked in.
mkdir -p lonely/bin && cp "$scratch/prefix/bin/vantor" lonely/bin/
"$scratch/lonely/bin/vantor" --headless --autoplay >lonely.log 2>&1
rc=$?
[ $rc -eq 1 ] || fail "an executable without scenes exited with $rc, not 1"
grep -qF "vantor: the scene files were not found: no Gameplay.json in $scratch/lonely/share/vantor/scenes (the installed copy) nor in scenes/ of $scratch/lonely/bin or of a folder above it; give their folder with --scenes DIR" lonely.log ||
    fail "an executable without scenes printed: $(cat lonely.log)"

# 3. The Debian package: its fields and dependencies, then unpacked and played.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/deb" >cpack.log 2>&1 || { cat cpack.log; fail "cpack -G DEB failed"; }
deb=$(ls "$scratch"/deb/vantor_*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
    fail "cpack made no vantor_*.deb"
    exit 1
fi
[ "$(dpkg-deb -f "$deb" Package)" = vantor ] || fail "the package is not named vantor"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is $(dpkg-deb -f "$deb" Version), not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# has_dependency PKG: PKG among the Depends field's names.
has_dependency() {
    printf '%s\n' "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | grep -qx "$1"
}
if [ "$window" = ON ]; then
    has_dependency fonts-dejavu-core || fail "the package does not depend on fonts-dejavu-core (the interface's font)"
fi
dpkg-deb -x "$deb" root || fail "dpkg-deb -x failed"
check_tree "$scratch/root" usr
# Every shared library the executable links (its NEEDED entries; theirs are their packages' own
# dependencies) comes from a package it depends on.
exe=$scratch/root/usr/bin/vantor
readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' > needed.txt
[ -s needed.txt ] || fail "readelf found no NEEDED libraries in $exe"
ldd "$exe" > ldd.txt
while read -r name; do
    awk -v n="$name" '$1 == n && $3 ~ /^\// { print $3 }' ldd.txt
done < needed.txt | sort -u > libs.txt
[ "$(wc -l < libs.txt)" -eq "$(wc -l < needed.txt)" ] || fail "not every library vantor needs is found: $(cat needed.txt)"
while read -r lib; do
    owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "$(readlink -f "$lib")" 2>/dev/null ||
            dpkg -S "$(printf '%s' "$lib" | sed 's|^/usr/lib/|/lib/|')" 2>/dev/null ||
            dpkg -S "$(printf '%s' "$lib" | sed 's|^/lib/|/usr/lib/|')" 2>/dev/null)
    pkg=$(printf '%s' "$owner" | head -n 1 | cut -d: -f1)
    if [ -z "$pkg" ]; then
        fail "$lib (needed by vantor) belongs to no Debian package"
    elif ! has_dependency "$pkg"; then
        fail "$lib comes from $pkg, which the package does not depend on"
    fi
done < libs.txt

# The packaged copy plays the whole game, finding its scenes itself from a folder that has none.
mkdir -p elsewhere && cd elsewhere || exit 1
"$scratch/root/usr/bin/vantor" --headless --autoplay --save-dir "$scratch/save" >"$scratch/autoplay.log" 2>&1
rc=$?
cd "$scratch" || exit 1
[ $rc -eq 0 ] || { cat autoplay.log; fail "the packaged copy's autoplay exited with $rc"; }
# Every level of the table won: "autoplay: N of N levels won, ..."
summary=$(grep "^autoplay: [0-9]* of [0-9]* levels won" autoplay.log)
won=$(printf '%s' "$summary" | sed 's/^autoplay: \([0-9]*\) of.*/\1/')
of=$(printf '%s' "$summary" | sed 's/^autoplay: [0-9]* of \([0-9]*\) levels.*/\1/')
{ [ -n "$summary" ] && [ "$won" = "$of" ] && [ "$won" -gt 0 ]; } ||
    fail "the packaged copy's autoplay summary: $(tail -n 3 autoplay.log)"
tail -n 1 autoplay.log

# The packaged window: a few frames on a virtual screen, its text drawn with the system's font.
if [ "$window" = ON ]; then
    if [ -z "$xvfb_run" ]; then
        fail "xvfb-run is missing (Debian package xvfb, scripts/deps.sh)"
    else
        "$xvfb_run" -a -s '-screen 0 1280x720x24' "$scratch/root/usr/bin/vantor" --quiet --fps 20 --window 640x360 \
            --frames 20 --screenshot "$scratch/window.png" --save-dir "$scratch/window-save" >window.log 2>&1
        rc=$?
        [ $rc -eq 0 ] || { cat window.log; fail "the packaged window exited with $rc"; }
        [ -s window.png ] || fail "the packaged window saved no picture"
        ! grep -q "font" window.log || fail "the packaged window's font: $(grep font window.log)"
        window_done=", its window drawn"
    fi
fi

[ $bad -eq 0 ] && echo "package: installed and packaged copies complete, dependencies right, the whole game won from the package${window_done:-}"
exit $bad
