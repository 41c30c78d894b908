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
[[ $(sed -n 's/^Exec=//p' "$entry" | head -n 1) == test-qor-cnc ]] || fail "entry runs something else"
grep -qx 'Actions=board;' "$entry" && grep -qx 'Exec=test-qor-cnc --board' "$entry" ||
    fail "the entry offers no board view"

# Start the installed program as the menu would; a picture that does not load shows an error
# box titled in Russian, so the window must appear and no such box.
fifo=$(mktemp -u)
mkfifo "$fifo"
# -noreset: the server must not reset while one program ends and the next connects.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 display <"$fifo" || fail "Xvfb did not start"
rm -f "$fifo"
export DISPLAY=:$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$stage}
# The box is found by its title, "тест …": under a POSIX locale Qt writes that title into
# WM_NAME, which xdotool matches, as mangled Latin-1, and no box would ever be found.
export LC_ALL=C.UTF-8

start_in() { # folder [program] -> sets app, writes stderr to $stage/err
    (cd "$1" && exec "${2:-$root/bin/test-qor-cnc}" 2>"$stage/err") &
    app=$!
    # Generous: under the sanitizers and a parallel test run a start has taken over 10 s.
    for _ in $(seq 300); do
        xdotool search --onlyvisible --pid "$app" >/dev/null 2>&1 && return 0
        [[ $(ps -o stat= -p "$app" 2>/dev/null) == [!Z]* ]] || fail "the program ended before its window (started in $1): $(cat "$stage/err")"
        sleep 0.2
    done
    fail "no window appeared in 60 s (started in $1): $(cat "$stage/err")"
}
error_box_shown() { # [tries of 0.2 s]: short where a box must not come, long where it must
    for _ in $(seq "${1:-10}"); do
        xdotool search --onlyvisible --name 'тест' >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    return 1
}
stop_app() {
    kill "$app"; wait "$app" 2>/dev/null || true; app=
}
pictures_from() { # folder: the start-up line names it
    grep -qF "test-qor-cnc: step pictures from $1" "$stage/err" ||
        fail "pictures not from $1: $(cat "$stage/err")"
}

start_in "$stage$workdir"
! error_box_shown || fail "the installed program shows an error box at step 0"
kill -0 "$app" 2>/dev/null || fail "the installed program died"
grep -q -e 'simulated board' -e 'parallel ports' "$stage/err" || fail "no start-up line on stderr"
pictures_from "$root/share/test-qor-cnc/img (the current folder has all sixteen)"
stop_app

# From a folder without pictures the installed program finds its own, and so does the one in
# the build folder.
mkdir -p "$stage/empty"
start_in "$stage/empty"
! error_box_shown || fail "the installed program started elsewhere shows an error box"
pictures_from "$(cd "$root/share/test-qor-cnc" && pwd -P)/img"
stop_app
start_in "$stage/empty" "$build/test-qor-cnc"
! error_box_shown || fail "the built program started elsewhere shows an error box"
src=$(cd "$(dirname "$0")/.." && pwd -P)
pictures_from "$src/img"
stop_app

# A folder with its own pictures keeps them.
mkdir -p "$stage/own"
cp -r "$root/share/test-qor-cnc/img" "$stage/own/"
start_in "$stage/own"
pictures_from "$stage/own/img (the current folder has all sixteen)"
stop_app

# A folder whose img/ is something else (a web project's) does not count.
mkdir -p "$stage/web/img"
: >"$stage/web/img/logo.png"
start_in "$stage/web"
! error_box_shown || fail "an unrelated img/ folder took over: error box at step 0"
pictures_from "$(cd "$root/share/test-qor-cnc" && pwd -P)/img (the current folder's img/ lacks"
stop_app

# A copy of the program with no data folder of its own: the pictures are missing, and the
# same check must see the box, or the checks above prove nothing.
mkdir -p "$stage/lone/bin"
cp "$root/bin/test-qor-cnc" "$stage/lone/bin/"
start_in "$stage/empty" "$stage/lone/bin/test-qor-cnc"
error_box_shown 300 || fail "no error box without pictures: the checks above prove nothing"
grep -qF "the step pictures are missing" "$stage/err" ||
    fail "the start-up line does not say the pictures are missing"

echo "install_test: installed layout, menu entry, start from $workdir and from other folders are fine"
echo "1 passed, 0 failed"
