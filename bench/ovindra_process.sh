#!/usr/bin/env bash
# Whole-process figures of Ovindra on a virtual display with the simulated
# analyser on its USB port: the time from start to the main window shown
# (median of RUNS starts) and the resident memory after MEASURE_SECONDS of
# continuous measurement. Run through scripts/bench.sh or on its own after a
# build: bench/ovindra_process.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
RUNS=${RUNS:-5}
MEASURE_SECONDS=${MEASURE_SECONDS:-60}
exe="$BUILD_DIR/bin/Ovindra/Ovindra"
sim="$BUILD_DIR/bin/sim/analyser-sim"
[ -x "$exe" ] && [ -x "$sim" ] || { echo "ovindra_process: build first" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1920x1080x24' "$0" "$BUILD_DIR"
fi

title="Ovindra For TLM7402 Zenta"
ports=$(mktemp -d)
work=$(mktemp -d)
cp -r "$(dirname "$exe")"/. "$work/"
cleanup() { pkill -f "$work/Ovindra" 2>/dev/null || true; kill "$sim_pid" 2>/dev/null || true; rm -rf "$ports" "$work"; }
"$sim" --ports "$ports" --com 2 >/dev/null 2>&1 &
sim_pid=$!
trap cleanup EXIT
sleep 0.5

now_ms() { date +%s%3N; }
times=()
for _ in $(seq 1 "$RUNS"); do
  cp data/Ovindra/SysSet.ini "$work/SysSet.ini"
  start=$(now_ms)
  COMPORTS_DIR="$ports" "$work/Ovindra" >/dev/null 2>&1 &
  pid=$!
  until xwininfo -root -tree 2>/dev/null | grep -q "\"$title\""; do sleep 0.005; done
  times+=($(( $(now_ms) - start )))
  kill "$pid"; wait "$pid" 2>/dev/null || true
  sleep 0.3
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start to main window shown: median ${sorted[$((RUNS / 2))]} ms (runs: ${times[*]})"

# Continuous measurement: press the measure tab's continuous button.
COMPORTS_DIR="$ports" "$work/Ovindra" >/dev/null 2>&1 &
pid=$!
until xwininfo -root -tree 2>/dev/null | grep -q "\"$title\""; do sleep 0.05; done
sleep 2
win=$(xdotool search --name "^$title\$" | head -1)
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --window "$win" 564 56 click 1
sleep "$MEASURE_SECONDS"
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
echo "resident memory after ${MEASURE_SECONDS} s of continuous measurement: $((rss / 1024)) MiB"
kill "$pid"; wait "$pid" 2>/dev/null || true
