#!/bin/sh
# CPU of a program sitting idle: starts the command, lets it settle, then reads
# its user+system time over a measured stretch and prints the average share of
# one core per second. Run by hand, side by side with build/release/bench/minimal_sdl:
#     bench/idle_cpu.sh LABEL SETTLE_S MEASURE_S COMMAND [ARGS...]
# The environment (SDL_VIDEODRIVER, DISPLAY, XDG_DATA_HOME) is the caller's.
set -eu
label=$1 settle=$2 measure=$3
shift 3
"$@" > /dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
sleep "$settle"
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep "$measure"
t1=$(ticks)
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
trap - EXIT
echo "$label: $(echo "$t0 $t1 $hz $measure" | awk '{ printf "%.1f", ($2 - $1) * 100 / $3 / $4 }') % of a core"
