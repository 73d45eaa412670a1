#!/usr/bin/env bash
# Soak run: Ovindra measuring continuously on a virtual display against the
# simulated analyser, which spoils one reply every FAULT_SECONDS (lost, bad
# CRC, split, merged, after garbage). Every INTERVAL seconds one line: resident
# memory, open descriptors, CPU share since the last line, the error boxes
# open and the requests the simulator has received (measuring goes on); a last line with the growth of memory and descriptors after the first
# minute. Run on its own after a build (it is not part of scripts/bench.sh):
#   bench/soak.sh MINUTES [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
MINUTES=${1:?usage: bench/soak.sh MINUTES [BUILD_DIR]}
BUILD_DIR=${2:-${BUILD_DIR:-build}}
INTERVAL=${INTERVAL:-30}
FAULT_SECONDS=${FAULT_SECONDS:-20}
exe="$BUILD_DIR/bin/Ovindra/Ovindra"
sim="$BUILD_DIR/bin/sim/analyser-sim"
[ -x "$exe" ] && [ -x "$sim" ] || { echo "soak: build first" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1920x1080x24' "$0" "$MINUTES" "$BUILD_DIR"
fi

title="Ovindra For TLM7402 Zenta"
box_title="TLM7402  Zenta"  # message boxes carry the application's title
ports=$(mktemp -d)
work=$(mktemp -d)
cp -r "$(dirname "$exe")"/. "$work/"
rm -f "$work/SysSet.ini"
sim_pid=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$ports" "$work"
}
trap cleanup EXIT

"$sim" --ports "$ports" --com 2 --faults "$FAULT_SECONDS" --log "$work/sim.log" >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do grep -q '^ready COM' "$work/sim.out" && break; sleep 0.1; done
grep -q '^ready COM' "$work/sim.out" || { cat "$work/sim.out" >&2; echo "soak: the simulator did not start" >&2; exit 1; }

COMPORTS_DIR="$ports" "$work/Ovindra" >/dev/null 2>&1 &
pid=$!
until xwininfo -root -tree 2>/dev/null | grep -q "\"$title\""; do sleep 0.05; done
sleep 2
win=$(xdotool search --name "^$title\$" | head -1)
xdotool mousemove --window "$win" 564 56 click 1

ticks=$(getconf CLK_TCK)
rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
fds() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
boxes() { { xdotool search --onlyvisible --name "^$box_title\$" 2>/dev/null || true; } | wc -l; }

samples=$(( MINUTES * 60 / INTERVAL ))
last_cpu=$(cpu_ticks "$pid")
last_at=$(date +%s%N)
elapsed=0
base_rss=""
base_fds=""
max_boxes=0
for _ in $(seq 1 "$samples"); do
  sleep "$INTERVAL"
  elapsed=$((elapsed + INTERVAL))
  kill -0 "$pid" 2>/dev/null || { echo "soak: Ovindra ended after ${elapsed} s" >&2; exit 1; }
  rss=$(rss_kib "$pid")
  fd=$(fds "$pid")
  cpu=$(cpu_ticks "$pid")
  now=$(date +%s%N)
  share=$(awk -v c=$((cpu - last_cpu)) -v t="$ticks" -v ns=$((now - last_at)) 'BEGIN {printf "%.1f", 100 * c / t / (ns / 1e9)}')
  last_cpu=$cpu
  last_at=$now
  b=$(boxes)
  [ "$b" -gt "$max_boxes" ] && max_boxes=$b
  faults=$(grep -c '^fault' "$work/sim.out" || true)
  requests=$(wc -l <"$work/sim.log")
  printf 'soak %5d s  Ovindra  rss %7.1f MiB  fds %3d  cpu %5s %%  error boxes %d  requests %d  faults injected %d\n' \
    "$elapsed" "$(awk -v k="$rss" 'BEGIN {print k / 1024}')" "$fd" "$share" "$b" "$requests" "$faults"
  if [ -z "$base_rss" ] && [ "$elapsed" -ge 60 ]; then
    base_rss=$rss
    base_fds=$fd
  fi
done
[ -n "$base_rss" ] || { base_rss=$rss; base_fds=$fd; }
printf 'soak growth after the first minute: Ovindra rss %+.1f MiB, fds %+d, error boxes seen %d, over %d min\n' \
  "$(awk -v a="$rss" -v b="$base_rss" 'BEGIN {print (a - b) / 1024}')" $((fd - base_fds)) "$max_boxes" "$MINUTES"
