#!/usr/bin/env bash
# The start of both programs beside a bare toolkit window, on a virtual
# display: the time from start to the main window on the screen, the three
# started in turn (bare window, Ovindra with its simulated analyser, Rekvar
# with its simulated slaves and no settings file, as at its first start) RUNS
# times, then each one's median and each program's median against the bare
# window's, as the ratio of the medians and as the median of the ratios of
# each round. Run through scripts/bench.sh or on its own after a build:
# bench/start_process.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
RUNS=${RUNS:-9}
bare="$BUILD_DIR/bin/bench/bare-window"
ovindra="$BUILD_DIR/bin/Ovindra/Ovindra"
rekvar="$BUILD_DIR/bin/Rekvar/Rekvar"
for exe in "$bare" "$ovindra" "$rekvar" "$BUILD_DIR/bin/sim/analyser-sim" "$BUILD_DIR/bin/sim/modbus-sim"; do
  [ -x "$exe" ] || { echo "start_process: build first ($exe missing)" >&2; exit 1; }
done

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s '-screen 0 1920x1080x24' "$0" "$BUILD_DIR"
fi

scratch=$(mktemp -d)
pids=()
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/ovindra-ports" "$scratch/rekvar-ports"
cp -r "$(dirname "$ovindra")" "$scratch/ovindra"
cp -r "$(dirname "$rekvar")" "$scratch/rekvar"
"$BUILD_DIR/bin/sim/analyser-sim" --ports "$scratch/ovindra-ports" --com 2 >/dev/null 2>&1 &
pids+=($!)
"$BUILD_DIR/bin/sim/modbus-sim" --ports "$scratch/rekvar-ports" --com 2 --slaves 1,2,3 >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

now_ms() { date +%s%3N; }
# start_ms PORTS TITLE PROGRAM: the milliseconds from starting PROGRAM to its
# window named TITLE on the screen.
start_ms() {
  local ports=$1 title=$2 program=$3 start
  start=$(now_ms)
  COMPORTS_DIR="$ports" "$program" >/dev/null 2>&1 &
  pid=$!
  until xwininfo -root -tree 2>/dev/null | grep -q "\"$title\""; do sleep 0.005; done
  echo $(($(now_ms) - start))
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  sleep 0.3
}

bare_ms=() ovindra_ms=() rekvar_ms=()
for _ in $(seq 1 "$RUNS"); do
  bare_ms+=($(start_ms "$scratch" "Bare Qt Window" "$bare"))
  cp data/Ovindra/SysSet.ini "$scratch/ovindra/SysSet.ini"
  ovindra_ms+=($(start_ms "$scratch/ovindra-ports" "Ovindra For TLM7402 Zenta" "$scratch/ovindra/Ovindra"))
  rm -f "$scratch/rekvar/SysSet.ini"
  rekvar_ms+=($(start_ms "$scratch/rekvar-ports" "RDX5306 Rekvar " "$scratch/rekvar/Rekvar"))
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# ratios A B: each round's A against B's.
ratios() {
  local -n a=$1 b=$2
  for i in "${!a[@]}"; do awk -v x="${a[$i]}" -v y="${b[$i]}" 'BEGIN {printf "%.3f\n", x / y}'; done
}
bare_median=$(median "${bare_ms[@]}")
echo "start to main window shown, medians of $RUNS runs in turn:"
echo "  bare Qt window: ${bare_median} ms (runs: ${bare_ms[*]})"
for program in ovindra rekvar; do
  declare -n times="${program}_ms"
  m=$(median "${times[@]}")
  printf '  %-15s %s ms (runs: %s), %.2fx the bare window (median of the rounds: %sx; goal: 1.5x at most)\n' \
    "${program^}:" "$m" "${times[*]}" "$(awk -v x="$m" -v y="$bare_median" 'BEGIN {print x / y}')" \
    "$(median $(ratios "${program}_ms" bare_ms))"
  unset -n times
done
