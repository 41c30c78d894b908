#!/bin/sh
# qor-bench's use: --help prints it and runs nothing; started outside the repository's root,
# or given what it does not know, it says so and how to run it, and ends with 2.
#   bench_use_test.sh QOR_BENCH SOURCE_DIR
set -u
bench=$1
source=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# Nothing here may start the measurements: 20 s is far more than a word of help takes.
run() { timeout 20 "$bench" "$@" 2>&1; }

out=$(run --help); code=$?
[ $code = 0 ] || fail "--help ends with $code: $out"
[ "$(printf '%s\n' "$out" | head -n 1)" = "use: $bench [--only GROUP,...] [--runs]" ] || fail "--help printed:
$out"
printf '%s\n' "$out" | grep -q 'fault-finder' || fail "--help names no groups:
$out"
printf '%s\n' "$out" | grep -qF "cd $source && " || fail "--help does not say where to run it:
$out"

out=$(cd "$dir" && run); code=$?
[ $code = 2 ] || fail "started in $dir: exit $code:
$out"
printf '%s\n' "$out" | grep -qF "run it from the repository's root:" &&
  printf '%s\n' "$out" | grep -qF "cd $source && " || fail "started in $dir it printed:
$out"

out=$(run --only jog,nothing); code=$?
[ $code = 2 ] && printf '%s\n' "$out" | grep -qF "qor-bench: no group 'nothing'" ||
  fail "--only nothing: exit $code:
$out"
out=$(run --fast); code=$?
[ $code = 2 ] && printf '%s\n' "$out" | grep -qF "qor-bench: unknown argument '--fast'" ||
  fail "--fast: exit $code:
$out"
echo "1 passed, 0 failed"
