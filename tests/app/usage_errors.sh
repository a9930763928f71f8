#!/bin/sh
# Options that cannot go together, and file options without a name: each command line is refused
# with status 2 and a line that names what is wrong, before anything runs.
#
# usage: usage_errors.sh VANTOR
set -u
vantor=$1
bad=0

# expect TEXT ARGS...: status 2, and TEXT in what the program prints.
expect() {
    text=$1
    shift
    out=$("$vantor" "$@" 2>&1 </dev/null)
    rc=$?
    if [ $rc -ne 2 ] || ! printf '%s\n' "$out" | grep -qF -- "$text"; then
        echo "vantor $*: status $rc, expected 2 and \"$text\"; printed:"
        printf '%s\n' "$out"
        bad=1
    fi
}

expect "vantor: --screenshot requires --frames" --screenshot x.png
expect "vantor: --headless excludes --frames" --headless --frames 3
expect "vantor: --headless excludes --screenshot" --headless --screenshot x.png
expect "vantor: --headless excludes --record" --headless --record r.play --script s.play
expect "vantor: --script excludes --frames" --script s.play --frames 3
expect "vantor: --screenshot needs a file name" --screenshot "" --frames 3
expect "vantor: --record needs a file name" --record ""
expect "vantor: --headless needs --script FILE or --autoplay" --headless
expect "vantor: --fps: Value 0 not in range 1 to 1000" --headless --script s.play --fps 0
expect "vantor: --levels: Value 11 not in range 1 to 10" --headless --autoplay --levels 3,11
expect "vantor: The following argument was not expected: --bogus" --bogus

[ $bad -eq 0 ] && echo "usage errors: every case refused with status 2 and its line"
exit $bad
