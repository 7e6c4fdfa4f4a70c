#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the unit
# tests, the end-to-end tests of the real program, and a quick run of the
# benchmarks; then the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of every fuzz target. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=${BRINDLEWICK_BUILD_DIR:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEWICK_WERROR=ON
cmake --build "$build"

# Unit tests in parallel; the end-to-end tests one at a time (one fixture port).
# The end-to-end tests record what they observed of each hostile input, fault and
# load; the tables are printed after the run (docs/reliability.md).
rm -rf "$build/outcomes" && mkdir -p "$build/outcomes"
ctest --test-dir "$build" --output-on-failure -L unit -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -LE unit
python3 tests/e2e/outcome_table.py "$build/outcomes" | tee "$build/outcomes/tables.md"

# The unit tests under ASan + UBSan, in a build of their own (no program
# variants, no benchmarks).
sanitize=${BRINDLEWICK_SANITIZE_BUILD_DIR:-build-sanitize}
cmake -S . -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEWICK_WERROR=ON \
    -DBRINDLEWICK_SANITIZE=ON -DBRINDLEWICK_E2E=OFF -DBRINDLEWICK_BENCHMARKS=OFF
cmake --build "$sanitize" --target brindlewick_unit_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$sanitize/tests/brindlewick_unit_tests"

# Each fuzz target briefly, so that a regression in a decoder fails here.
./scripts/fuzz.sh "${BRINDLEWICK_FUZZ_SECONDS:-30}"
