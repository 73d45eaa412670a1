#!/usr/bin/env bash
# Installs what is missing, builds, and starts a program:
#   ./run.sh           Ovindra on the simulated power analyser
#   ./run.sh rekvar    Rekvar on simulated Modbus slaves
#   ./run.sh setup     the package launcher
set -euo pipefail
cd "$(dirname "$0")"
what=${1:-ovindra}
BUILD_DIR=${BUILD_DIR:-build}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display. Run it on a desktop, or under a virtual one: xvfb-run -s '-screen 0 1920x1080x24' ./run.sh $*" >&2
  exit 1
fi

# Only the program and its simulator are built, not the tests.
case "$what" in
  ovindra|Ovindra) program=Ovindra; targets=(Ovindra analyser-sim) ;;
  rekvar|Rekvar) program=Rekvar; targets=(Rekvar modbus-sim) ;;
  setup) program=setup; targets=(setup) ;;
  *) echo "run.sh: unknown program '$what' (ovindra, rekvar or setup)" >&2; exit 2 ;;
esac

bash scripts/build.sh --target "${targets[@]}"

exe="$BUILD_DIR/bin/$program/$program"
if [ ! -x "$exe" ]; then
  echo "run.sh: $program is not built yet in this version of the project." >&2
  exit 1
fi

ports=""
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && wait "$sim_pid" 2>/dev/null || true
  [ -n "$ports" ] && rm -rf "$ports"
}
trap cleanup EXIT

start_sim() {  # start_sim EXECUTABLE ARGS... : waits for "ready COMn"
  ports=$(mktemp -d)
  local out="$ports/sim.out"
  "$@" --ports "$ports" >"$out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^ready COM' "$out" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$out" >&2; echo "run.sh: the simulator did not start" >&2; exit 1; }
    sleep 0.1
  done
  grep -q '^ready COM' "$out" || { echo "run.sh: the simulator did not become ready" >&2; exit 1; }
  export COMPORTS_DIR="$ports"
}

case "$program" in
  Ovindra) start_sim "$BUILD_DIR/bin/sim/analyser-sim" --com 2 ;;
  Rekvar) start_sim "$BUILD_DIR/bin/sim/modbus-sim" --com 2 --slaves 1,2,3 ;;
esac

"$exe"
