#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the unit
# tests, the end-to-end tests of the real program, and a quick run of the
# benchmarks. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=${BRINDLEWICK_BUILD_DIR:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEWICK_WERROR=ON
cmake --build "$build"

# Unit tests in parallel; the end-to-end tests one at a time (one fixture port).
ctest --test-dir "$build" --output-on-failure -L unit -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -LE unit
