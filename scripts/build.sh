#!/usr/bin/env bash
# Configures and builds the project. BUILD_DIR (default build) and any extra
# CMake arguments may be given, and after --target the targets to build
# (everything when none are named):
#   scripts/build.sh -DSANITIZE=ON
#   scripts/build.sh --target Ovindra analyser-sim
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build}
configure=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--target" ]; then
    shift
    targets=("$@")
    break
  fi
  configure+=("$1")
  shift
done
# Ninja when the machine has it (deps.sh installs it) and the folder is new: it
# schedules the whole build at once and keeps each step's time in .ninja_log.
# A folder configured before keeps its generator.
generator=()
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S . -B "$BUILD_DIR" "${generator[@]}" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} "${configure[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$BUILD_DIR" -j "$(nproc)"
fi
