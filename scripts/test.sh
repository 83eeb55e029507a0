#!/usr/bin/env bash
# Builds the model and its tests, runs them, then runs them again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and those that run two threads under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTORVEN_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
# The tests that run two threads, once more under ThreadSanitizer: the helper thread itself,
# the reports of one and two threads (tubes, tributary, reservoir, minimization, banks,
# unsteady flow), runs one after the other in one process, every fuzz regression deck, and
# the state files (written while the helper thread writes the time series).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target helper_thread_test threads_test fuzz_regression_test \
  state_file_test
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
  -R '^(HelperThread|Threads|FuzzRegression|StateFile)\.'
