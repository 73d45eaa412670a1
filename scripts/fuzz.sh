#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang under libFuzzer and the
# address, leak and undefined-behaviour sanitizers (in build-fuzz), writes their
# seeds, and runs every target for SECONDS (default 600), FUZZ_JOBS (default 4)
# at a time. The corpora grow in build-fuzz/fuzz-corpus/<target>; the inputs of
# fixed findings kept in tests/fuzz/corpus/<target> are replayed first. A
# finding leaves its input in tests/fuzz/crashes/<target>/ and makes the
# script fail. Last, one line per target: runs, coverage (cov, ft), result.
#   scripts/fuzz.sh [SECONDS]
#   FUZZ_TARGETS="ini_fuzz ovindra_reply_fuzz" scripts/fuzz.sh 60
#   scripts/fuzz.sh build      (builds the targets, runs nothing)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-600}
JOBS=${FUZZ_JOBS:-4}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
# -O1 with line tables: a shorter build than -O2 -g, and a finding
# still names file and line.
BUILD_DIR=$BUILD_DIR BUILD_TYPE=RelWithDebInfo bash scripts/build.sh -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" -DFUZZ=ON --target fuzz_all
echo "fuzz.sh: built in $SECONDS s"
[ "$SECONDS_EACH" = build ] && exit 0
"$BUILD_DIR/tests/fuzz/fuzz_make_corpus" "$BUILD_DIR/fuzz-corpus" "$PWD"

targets=${FUZZ_TARGETS:-$(cat "$BUILD_DIR/fuzz_targets.txt")}
logs="$BUILD_DIR/fuzz-logs"
mkdir -p "$logs"

# The longest input each target takes: a recording packet, a measurement
# file, the record target's head, tail and samples, Rekvar's record file
# description, settings and language texts, a command line.
max_len() {
  case "$1" in
    ovindra_reply_fuzz) echo 4400 ;;
    ovindra_measurement_file_fuzz) echo 3000 ;;
    ovindra_record_file_fuzz) echo 4200 ;;
    ovindra_command_line_fuzz | rekvar_command_line_fuzz) echo 256 ;;
    rekvar_record_file_fuzz) echo 4096 ;;
    *) echo 8192 ;;
  esac
}

run() {
  local t=$1
  # Absolute paths: a target may change its current folder.
  local corpus="$(realpath "$BUILD_DIR")/fuzz-corpus/$t"
  local kept="$PWD/tests/fuzz/corpus/$t"
  local crashes="$PWD/tests/fuzz/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  local extra=()
  [ -d "$kept" ] && extra+=("$kept")
  # Leaks count (an input that leaks is a finding), except the toolkit's own.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/sanitize/lsan.supp:print_suppressions=0" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$BUILD_DIR/tests/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=4096 \
    -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$crashes/" \
    "$corpus" "${extra[@]}" >"$logs/$t.log" 2>&1
}

pids=()
names=()
for t in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do sleep 1; done
  echo "fuzz.sh: $t for $SECONDS_EACH s"
  run "$t" &
  pids+=($!)
  names+=("$t")
done

failed=0
for i in "${!pids[@]}"; do
  t=${names[$i]}
  if wait "${pids[$i]}"; then result=ok; else result="FINDING (see $logs/$t.log, tests/fuzz/crashes/$t/)"; failed=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$t.log" | grep -o '[0-9]*$' | tail -1 || true)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$logs/$t.log" | tail -1 || true)
  echo "fuzz.sh: $t: runs ${runs:-?}, ${cov:-no coverage line}, $result"
done
# Empty folders of targets without findings are not kept.
find tests/fuzz/crashes -mindepth 1 -type d -empty -delete 2>/dev/null || true
exit "$failed"
