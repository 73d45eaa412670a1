#!/usr/bin/env bash
# Soak run of both programs side by side on one virtual display:
# - Ovindra measuring continuously against the simulated analyser, which
#   spoils one reply every FAULT_SECONDS (lost, bad CRC, split, merged, after
#   garbage);
# - Rekvar sampling twelve channels of the simulated Modbus slaves 1, 2 and 3
#   in bus mode every second and recording them into a new record file (saved
#   every 15 s), the slaves spoiling one reply every FAULT_SECONDS (the same
#   kinds, and a late one).
# Every INTERVAL seconds one line per program: resident memory, open
# descriptors, CPU share since the last line, the error boxes open, the
# requests its simulator has received (sampling goes on) and the faults
# injected so far; a last line with the growth of memory and descriptors after
# the first minute. At the end the recording is stopped and the record file
# checked: whole blocks, the last block's row count against the time recorded.
# Run on its own after a build (it is not part of scripts/bench.sh):
#   bench/soak.sh MINUTES [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/rekvar_settings.sh
MINUTES=${1:?usage: bench/soak.sh MINUTES [BUILD_DIR]}
BUILD_DIR=${2:-${BUILD_DIR:-build}}
INTERVAL=${INTERVAL:-30}
FAULT_SECONDS=${FAULT_SECONDS:-20}
ovindra="$BUILD_DIR/bin/Ovindra/Ovindra"
analyser_sim="$BUILD_DIR/bin/sim/analyser-sim"
rekvar="$BUILD_DIR/bin/Rekvar/Rekvar"
modbus_sim="$BUILD_DIR/bin/sim/modbus-sim"
for f in "$ovindra" "$analyser_sim" "$rekvar" "$modbus_sim"; do
  [ -x "$f" ] || { echo "soak: build first ($f is missing)" >&2; exit 1; }
done

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1920x1080x24' "$0" "$MINUTES" "$BUILD_DIR"
fi

o_title="Ovindra For TLM7402 Zenta"
o_box="TLM7402  Zenta"  # message boxes carry the application's title
r_title="RDX5306 Rekvar "
r_box="Rekvar"
o_ports=$(mktemp -d)
r_ports=$(mktemp -d)
o_work=$(mktemp -d)
r_work=$(mktemp -d)
cp -r "$(dirname "$ovindra")"/. "$o_work/"
cp -r "$(dirname "$rekvar")"/. "$r_work/"
rm -f "$o_work/SysSet.ini"
record="$r_work/Soak.qkr"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$o_ports" "$r_ports" "$o_work" "$r_work"
}
trap cleanup EXIT

# start_sim OUT PROGRAM ARGS...: starts a simulator, its output into OUT, and
# waits for its "ready" line.
start_sim() {
  local out=$1
  shift
  "$@" >"$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do grep -q '^ready COM' "$out" && break; sleep 0.1; done
  grep -q '^ready COM' "$out" || { cat "$out" >&2; echo "soak: $(basename "$1") did not start" >&2; exit 1; }
}
# wait_window TITLE: waits (at most 20 s) until a window of that exact title
# is on the screen and prints its id.
wait_window() {
  local id=""
  for _ in $(seq 1 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "soak: no window \"$1\"" >&2; exit 1; }
  echo "$id"
}

start_sim "$o_work/sim.out" "$analyser_sim" --ports "$o_ports" --com 2 --faults "$FAULT_SECONDS" --log "$o_work/sim.log"
start_sim "$r_work/sim.out" "$modbus_sim" --ports "$r_ports" --com 2 --slaves 1,2,3 --faults "$FAULT_SECONDS" \
  --log "$r_work/sim.log"

# Ovindra: continuous measuring, the button at the tool bar's (564, 56).
(cd "$o_work" && COMPORTS_DIR="$o_ports" exec ./Ovindra >/dev/null 2>&1) &
o_pid=$!
pids+=($o_pid)
o_win=$(wait_window "$o_title")
sleep 2
xdotool mousemove --window "$o_win" 564 56 click 1

# Rekvar: twelve channels on the three slaves in bus mode, a row every second,
# the file saved every 15 s.
rekvar_bus_settings >"$r_work/SysSet.ini"
(cd "$r_work" && COMPORTS_DIR="$r_ports" exec ./Rekvar >/dev/null 2>&1) &
r_pid=$!
pids+=($r_pid)
r_win=$(wait_window "$r_title")
sleep 2
# Its tool bar buttons: New (20, 44), continuous sampling (155, 44), start
# recording (241, 44), stop recording (282, 44).
r_click() { xdotool windowraise "$r_win" mousemove --window "$r_win" "$1" "$2" click 1; }
r_click 20 44
dialog=$(wait_window "New Record")
sleep 0.5
xdotool mousemove --window "$dialog" 10 10 windowfocus --sync "$dialog"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$record"
xdotool key Return
for _ in $(seq 1 50); do [ -s "$record" ] && break; sleep 0.1; done
[ -s "$record" ] || { echo "soak: Rekvar made no record file" >&2; exit 1; }
r_click 155 44
sleep 1
r_click 241 44
record_start=$(date +%s%N)

ticks=$(getconf CLK_TCK)
rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
fds() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
boxes() { { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; } | wc -l; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

# Per program (o: Ovindra, r: Rekvar): last CPU ticks, first-minute base and
# the most error boxes seen at once.
declare -A last_cpu base_rss base_fds max_boxes rss fd
for p in o r; do
  pid_var=${p}_pid
  last_cpu[$p]=$(cpu_ticks "${!pid_var}")
  max_boxes[$p]=0
done
last_at=$(date +%s%N)
samples=$(( MINUTES * 60 / INTERVAL ))
elapsed=0
for _ in $(seq 1 "$samples"); do
  sleep "$INTERVAL"
  elapsed=$((elapsed + INTERVAL))
  now=$(date +%s%N)
  for p in o r; do
    case $p in
      o) name=Ovindra pid=$o_pid box=$o_box work=$o_work ;;
      r) name=Rekvar pid=$r_pid box=$r_box work=$r_work ;;
    esac
    kill -0 "$pid" 2>/dev/null || { echo "soak: $name ended after ${elapsed} s" >&2; exit 1; }
    rss[$p]=$(rss_kib "$pid")
    fd[$p]=$(fds "$pid")
    cpu=$(cpu_ticks "$pid")
    share=$(awk -v c=$((cpu - last_cpu[$p])) -v t="$ticks" -v ns=$((now - last_at)) \
      'BEGIN {printf "%.1f", 100 * c / t / (ns / 1e9)}')
    last_cpu[$p]=$cpu
    b=$(boxes "$box")
    [ "$b" -gt "${max_boxes[$p]}" ] && max_boxes[$p]=$b
    faults=$(grep -c '^fault' "$work/sim.out" || true)
    requests=$(wc -l <"$work/sim.log")
    printf 'soak %5d s  %-7s  rss %7s MiB  fds %3d  cpu %5s %%  error boxes %d  requests %6d  faults injected %d\n' \
      "$elapsed" "$name" "$(mib "${rss[$p]}")" "${fd[$p]}" "$share" "$b" "$requests" "$faults"
    if [ -z "${base_rss[$p]:-}" ] && [ "$elapsed" -ge 60 ]; then
      base_rss[$p]=${rss[$p]}
      base_fds[$p]=${fd[$p]}
    fi
  done
  last_at=$now
done

# Stop recording: the last rows go to the file.
r_click 282 44
recorded_ns=$(( $(date +%s%N) - record_start ))
sleep 2
for p in o r; do
  [ -n "${base_rss[$p]:-}" ] || { base_rss[$p]=${rss[$p]}; base_fds[$p]=${fd[$p]}; }
done
printf 'soak growth after the first minute over %d min: Ovindra rss %+.1f MiB, fds %+d, error boxes seen %d; Rekvar rss %+.1f MiB, fds %+d, error boxes seen %d\n' \
  "$MINUTES" \
  "$(awk -v a="${rss[o]}" -v b="${base_rss[o]}" 'BEGIN {print (a - b) / 1024}')" $((fd[o] - base_fds[o])) "${max_boxes[o]}" \
  "$(awk -v a="${rss[r]}" -v b="${base_rss[r]}" 'BEGIN {print (a - b) / 1024}')" $((fd[r] - base_fds[r])) "${max_boxes[r]}"

# The record file: whole 58408-byte blocks, as many as the rows need, the last
# one's row count (offset 58404) beside the seconds recorded at a row a second.
block=58408
size=$(stat -c %s "$record")
blocks=$((size / block))
rows=-1
[ "$blocks" -gt 0 ] && rows=$(od -An -t d4 -j $(( (blocks - 1) * block + 58404 )) -N 4 "$record" | tr -d ' ')
expected=$(awk -v ns="$recorded_ns" 'BEGIN {printf "%d", ns / 1e9}')
problems=""
[ $((size % block)) -eq 0 ] && [ "$blocks" -eq $((rows / 1000 + 1)) ] || problems="$problems, blocks do not match the rows"
[ $((rows - expected)) -le 2 ] && [ $((expected - rows)) -le $((2 + expected / 200)) ] ||
  problems="$problems, rows do not match the time recorded"
[ "$(boxes "$r_box")" -eq 0 ] || problems="$problems, an error box is open"
verdict=${problems#, }
echo "soak record file: $size bytes, $blocks blocks, $rows rows for ${expected} s recorded at a row a second: ${verdict:-ok}"
