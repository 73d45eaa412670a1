#!/usr/bin/env bash
# Configures and builds the project. BUILD_DIR (default build) and any extra
# CMake arguments may be given: scripts/build.sh -DSANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
