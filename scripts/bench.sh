#!/usr/bin/env bash
# Builds the project (scripts/build.sh, Release unless BUILD_TYPE says otherwise)
# and runs every benchmark executable in ${BUILD_DIR:-build}/bench/. Arguments go
# to each benchmark, e.g. scripts/bench.sh --benchmark_filter=ForwardFFT
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build}
bash scripts/build.sh
ran=0
for exe in "$BUILD_DIR"/bench/*; do
  if [ -f "$exe" ] && [ -x "$exe" ]; then
    echo "==== $(basename "$exe")"
    "$exe" "$@"
    ran=$((ran + 1))
  fi
done
# Whole-process figures of the programs.
# The soak run takes its own length and is started on its own.
for script in bench/*.sh; do
  [ "$(basename "$script")" = soak.sh ] && continue
  echo "==== $(basename "$script")"
  bash "$script" "$BUILD_DIR"
  ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
  echo "bench.sh: no benchmark in $BUILD_DIR/bench (is libbenchmark-dev installed?)" >&2
  exit 1
fi
