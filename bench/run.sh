#!/usr/bin/env bash
# Runs the benchmarks on this machine with one command:
#
#   bench/run.sh [startup_bench.py options]     e.g. --runs 11, --renderings cpu, --quick
#
# Builds what they need (in $BRINDLEWICK_BUILD_DIR, default build/), installs
# Debian's chromium for the browser baseline when it is missing (only here: the
# tests never need it), prints the stripped size of the executable, and runs
# the start-up and memory benchmark (bench/startup/startup_bench.py). Its
# figures are also written to <build>/bench/startup/results.json.
#
# Measure on a quiet machine: every figure is compared with baselines from the
# same run, but a busy machine widens the spread. Distinct pages need root.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BRINDLEWICK_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target bench_startup_programs

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
if ! command -v chromium >/dev/null; then
    echo "run: installing Debian's chromium for the browser baseline"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends chromium
fi

programs="$build/bench/startup/programs.json"
/usr/bin/python3 bench/startup/executable_size.py --programs "$programs"
exec /usr/bin/python3 bench/startup/startup_bench.py --programs "$programs" \
    --output "$build/bench/startup/results.json" "$@"
