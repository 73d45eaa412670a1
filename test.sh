#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/build.sh
# Most end-to-end tests wait on serial lines that run in real time, asleep
# while they wait, so four run at once for each core.
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(( $(nproc) * 4 ))" "$@"
