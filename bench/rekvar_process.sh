#!/usr/bin/env bash
# Whole-process figures of Rekvar on a virtual display with the simulated
# Modbus slaves 1, 2 and 3 on COM2: the time from start to the main window
# shown (median of RUNS starts, beside Ovindra's with its simulated analyser
# when that is built), and the
# resident memory during MEASURE_SECONDS of continuous bus-mode sampling of
# all twelve channels (printed every minute, so a growth shows, beside the
# 100 MiB goal), with the number of requests the slaves answered. Run through scripts/bench.sh or on its own after a
# build: bench/rekvar_process.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/rekvar_settings.sh
BUILD_DIR=${1:-${BUILD_DIR:-build}}
RUNS=${RUNS:-5}
MEASURE_SECONDS=${MEASURE_SECONDS:-600}
exe="$BUILD_DIR/bin/Rekvar/Rekvar"
sim="$BUILD_DIR/bin/sim/modbus-sim"
[ -x "$exe" ] && [ -x "$sim" ] || { echo "rekvar_process: build first" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1920x1080x24' "$0" "$BUILD_DIR"
fi

ports=$(mktemp -d)
work=$(mktemp -d)
cp -r "$(dirname "$exe")"/. "$work/"
sim_pid=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$ports" "$work"
}
trap cleanup EXIT
"$sim" --ports "$ports" --com 2 --slaves 1,2,3 --log "$ports/requests.log" >/dev/null 2>&1 &
sim_pid=$!
sleep 0.5

now_ms() { date +%s%3N; }
# median_start PROGRAM TITLE: starts the program RUNS times and prints the
# median time until its main window is on the screen.
median_start() {
  local program=$1 title=$2 times=() start
  for _ in $(seq 1 "$RUNS"); do
    start=$(now_ms)
    COMPORTS_DIR="$ports" "$program" >/dev/null 2>&1 &
    pid=$!
    until xwininfo -root -tree 2>/dev/null | grep -q "\"$title\""; do sleep 0.005; done
    times+=($(( $(now_ms) - start )))
    kill "$pid"; wait "$pid" 2>/dev/null || true
    pid=""
    sleep 0.3
  done
  local sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  echo "${sorted[$((RUNS / 2))]} ms (runs: ${times[*]})"
}

rm -f "$work/SysSet.ini"
echo "start to main window shown: Rekvar median $(median_start "$work/Rekvar" "RDX5306 Rekvar ") (goal: under 500 ms)"
# The rival: Ovindra with its simulated analyser, measured the same way now.
rival="$BUILD_DIR/bin/Ovindra/Ovindra"
if [ -x "$rival" ] && [ -x "$BUILD_DIR/bin/sim/analyser-sim" ]; then
  rival_ports=$(mktemp -d)
  rival_work=$(mktemp -d)
  cp -r "$(dirname "$rival")"/. "$rival_work/"
  "$BUILD_DIR/bin/sim/analyser-sim" --ports "$rival_ports" --com 2 >/dev/null 2>&1 &
  rival_sim=$!
  sleep 0.5
  saved_ports=$ports
  ports=$rival_ports
  echo "start to main window shown: Ovindra median $(median_start "$rival_work/Ovindra" "Ovindra For TLM7402 Zenta")"
  ports=$saved_ports
  kill "$rival_sim" 2>/dev/null || true
  wait "$rival_sim" 2>/dev/null || true
  rm -rf "$rival_ports" "$rival_work"
fi

# Twelve channels on the three slaves, bus mode, a second between rows.
rekvar_bus_settings >"$work/SysSet.ini"

COMPORTS_DIR="$ports" "$work/Rekvar" >/dev/null 2>&1 &
pid=$!
until xwininfo -root -tree 2>/dev/null | grep -q '"RDX5306 Rekvar "'; do sleep 0.05; done
sleep 2
win=$(xdotool search --name '^RDX5306 Rekvar $' | head -1)
# The continuous-sampling button: second button of the second tool bar.
xdotool mousemove --window "$win" 155 44 click 1
for elapsed in $(seq 60 60 "$MEASURE_SECONDS"); do
  sleep 60
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  echo "resident memory after ${elapsed} s of continuous bus-mode sampling of 12 channels: $((rss / 1024)) MiB (goal: under 100 MiB and flat)"
done
echo "requests the slaves received: $(wc -l <"$ports/requests.log")"
