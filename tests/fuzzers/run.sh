#!/usr/bin/env bash
# Builds the fuzz targets with clang (in build-fuzz/) and runs each one for a fixed time.
# Usage: tests/fuzzers/run.sh [SECONDS [TARGET...]]   (default 30 s each; targets module,
# list_file, profile). The corpus grows in build-fuzz/fuzz/corpus/TARGET and is kept between
# runs; an input that breaks a target is written to build-fuzz/fuzz/findings/TARGET/ and the
# script fails. Inputs of earlier findings (tests/fuzzers/regressions/TARGET/) are run first.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(module list_file profile)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DRONDELAY_FUZZ=ON -DRONDELAY_AUDIO=OFF -DRONDELAY_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"${RONDELAY_JOBS:-$(nproc)}"

work=$PWD/build-fuzz/fuzz
build-fuzz/tests/fuzzers/make_seeds "$work/seeds"
export ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
  corpus=$work/corpus/$target findings=$work/findings/$target
  mkdir -p "$corpus" "$findings"
  dirs=("$corpus" "$work/seeds/$target")
  [ -d "tests/fuzzers/regressions/$target" ] && dirs+=("$PWD/tests/fuzzers/regressions/$target")
  log=$findings/last-run.log
  if (cd "$findings" && TMPDIR=$findings "$OLDPWD/build-fuzz/tests/fuzzers/${target}_fuzzer" \
        -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" "${dirs[@]}") >"$log" 2>&1; then
    result="no finding"
  else
    result="FINDING (see $log)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, corpus $(ls "$corpus" | wc -l) files: $result"
done
exit $status
