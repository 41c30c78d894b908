#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR, checks the layout and the menu entry, and starts the
# installed program the way the menu does: from the entry's working folder, under Xvfb.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
stage=$(mktemp -d)
xvfb=
app=
cleanup() {
    [[ -n $app ]] && kill "$app" 2>/dev/null || true
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$stage"
}
trap cleanup EXIT
fail() { echo "install_test: FAILED: $*"; echo "0 passed, 1 failed"; exit 1; }

DESTDIR=$stage cmake --install "$build" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
root=$stage$prefix
entry=$root/share/applications/test-qor-cnc.desktop

[[ -x $root/bin/test-qor-cnc ]] || fail "no program in bin/"
for n in $(seq 0 15); do
    [[ -s $root/share/test-qor-cnc/img/sh$n.bmp ]] || fail "picture sh$n.bmp not installed"
done
for size in 32 128; do
    [[ -s $root/share/icons/hicolor/${size}x$size/apps/test-qor-cnc.png ]] || fail "no ${size}px icon"
done
[[ -s $entry ]] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "desktop entry does not validate"
workdir=$(sed -n 's/^Path=//p' "$entry")
[[ $workdir == "$prefix/share/test-qor-cnc" ]] || fail "entry works in '$workdir'"
[[ $(sed -n 's/^Exec=//p' "$entry") == test-qor-cnc ]] || fail "entry runs something else"

# Start the installed program as the menu would; a picture that does not load shows an error
# box titled in Russian, so the window must appear and no such box.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 display <"$fifo" || fail "Xvfb did not start"
rm -f "$fifo"
export DISPLAY=:$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$stage}

start_in() { # folder -> sets app, writes stderr to $stage/err
    (cd "$1" && exec "$root/bin/test-qor-cnc" 2>"$stage/err") &
    app=$!
    for _ in $(seq 50); do
        xdotool search --onlyvisible --pid "$app" >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    fail "no window appeared (started in $1)"
}
error_box_shown() {
    for _ in $(seq 10); do
        xdotool search --onlyvisible --name 'тест' >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    return 1
}

start_in "$stage$workdir"
! error_box_shown || fail "the installed program shows an error box at step 0"
kill -0 "$app" 2>/dev/null || fail "the installed program died"
grep -q -e 'simulated board' -e 'parallel ports' "$stage/err" || fail "no start-up line on stderr"
kill "$app"; wait "$app" 2>/dev/null || true; app=

# The same check must see the box when the pictures are not there.
start_in "$stage"
error_box_shown || fail "no error box without pictures: the check above proves nothing"

echo "install_test: installed layout, menu entry and start from $workdir are fine"
echo "1 passed, 0 failed"
