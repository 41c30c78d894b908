#!/usr/bin/env bash
# Runs the soak driver in a private X server: soak.sh SOAK_BINARY SECONDS [WARMUP [SAMPLES_FILE]]
set -euo pipefail
bin=$1; shift
command -v Xvfb >/dev/null || { echo "soak.sh: Xvfb is not installed (apt-get install xvfb)" >&2; exit 1; }
fifo=$(mktemp -u)
mkfifo "$fifo"
# Sessions go to a data folder of the run's own, never the user's.
data=$(mktemp -d)
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$fifo"; rm -rf "$data"' EXIT
read -r -t 20 display <"$fifo" || { echo "soak.sh: Xvfb did not start" >&2; exit 1; }
cd "$(dirname "$0")/.."
DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$data" XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}" "$bin" "$@"
