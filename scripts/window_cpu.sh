#!/bin/bash
# The CPU the window costs: torusdemo in a 960x720 window (--scale 3) at its
# 70 frames a second, on a virtual X server of its own. Counts the time on the
# CPU of all the program's threads (from /proc/PID/task/*/schedstat) over
# SECONDS after WARM-UP seconds, and that of the X server beside it, as a
# share of one core. Each renderer runs RUNS times, the two in turn (other
# work on the machine shifts the figures), and the median of each is shown.
# First, where bench/torus_pace_floor is built beside the program, the share
# that sleeping to the same pace alone takes on this machine: the floor.
#
#   scripts/window_cpu.sh [PROGRAM] [RUNS] [SECONDS] [WARM-UP]
set -euo pipefail

program=${1:-build/torusdemo}
runs=${2:-5}
seconds=${3:-10}
warm=${4:-2}

command -v Xvfb >/dev/null || { echo "window_cpu.sh: Xvfb is needed" >&2; exit 1; }
[ -x "$program" ] || { echo "window_cpu.sh: no program $program" >&2; exit 1; }

# Nanoseconds on the CPU of every thread of process $1.
cpu_time() {
  local total=0 run rest
  for stat in /proc/"$1"/task/*/schedstat; do
    read -r run rest <"$stat" || continue
    total=$((total + run))
  done
  echo "$total"
}

# One run with SDL_RENDER_DRIVER=$1 ("" for SDL's own choice): prints the
# program's and the X server's share of a core, in per cent.
measure() {
  local dir display xvfb demo
  dir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
  display=:$(cat "$dir/display")
  if [ -n "$1" ]; then
    DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=$1 "$program" --scale 3 >/dev/null 2>&1 &
  else
    DISPLAY=$display SDL_VIDEODRIVER=x11 "$program" --scale 3 >/dev/null 2>&1 &
  fi
  demo=$!
  sleep "$warm"
  local p0 x0 t0 p1 x1 t1
  p0=$(cpu_time $demo) x0=$(cpu_time $xvfb) t0=$(date +%s%N)
  sleep "$seconds"
  p1=$(cpu_time $demo) x1=$(cpu_time $xvfb) t1=$(date +%s%N)
  kill $demo; wait $demo 2>/dev/null || true
  kill $xvfb; wait $xvfb 2>/dev/null || true
  rm -rf "$dir"
  awk -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.2f %.2f\n", 100 * p / t, 100 * x / t }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

floor=$(dirname "$program")/bench/torus_pace_floor
if [ -x "$floor" ]; then
  echo "a bare pace of 70 frames a second (sleeps alone): $("$floor" 70 "$seconds")"
fi

declare -A program_share server_share
for ((i = 1; i <= runs; ++i)); do
  for renderer in software default; do
    read -r p x < <(measure "$([ $renderer = software ] && echo software)")
    echo "run $i, $renderer renderer: program $p%, X server $x%"
    program_share[$renderer]+="$p "
    server_share[$renderer]+="$x "
  done
done
for renderer in software default; do
  echo "median, $renderer renderer: program $(tr ' ' '\n' <<<"${program_share[$renderer]}" | grep . | median)%," \
    "X server $(tr ' ' '\n' <<<"${server_share[$renderer]}" | grep . | median)% of one core"
done
