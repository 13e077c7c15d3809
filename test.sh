#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build, then AddressSanitizer with
# UndefinedBehaviorSanitizer, then ThreadSanitizer over the parts without a window, then each fuzz
# target for a short time.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh

export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state"
jobs=$(nproc)

run_pass() {  # name build-dir cmake-args...
  local name=$1 dir=$2; shift 2
  echo "=== $name"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600
}

run_pass "build and test" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
run_pass "AddressSanitizer + UndefinedBehaviorSanitizer" build-asan \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRONDELAY_SANITIZE=address,undefined -DRONDELAY_BENCH=OFF
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run_pass "ThreadSanitizer" build-tsan \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRONDELAY_SANITIZE=thread -DRONDELAY_GUI=OFF -DRONDELAY_BENCH=OFF
# The fuzz targets, a short fixed time each (clang's libFuzzer, a build directory of their own).
if command -v clang++ >/dev/null; then
  echo "=== Fuzzing"
  RONDELAY_JOBS=$jobs tests/fuzzers/run.sh "${RONDELAY_FUZZ_SECONDS:-30}"
fi
echo "All passes succeeded."
