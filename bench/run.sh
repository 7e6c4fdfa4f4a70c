#!/usr/bin/env bash
# Runs the benchmarks on this machine with one command:
#
#   bench/run.sh                          all three below
#   bench/run.sh core                     the core's microbenchmarks (Google Benchmark, 7 repetitions)
#   bench/run.sh bridge                   the bridge in the real app: round trip and calls per second
#   bench/run.sh startup [options]        start-up and memory against the bare engine and Chromium;
#                                         options of startup_bench.py, e.g. --runs 11, --renderings cpu
#
# Builds what they need (in $BRINDLEWICK_BUILD_DIR, default build/), installs
# Debian's chromium for the browser baseline when it is missing (only here: the
# tests never need it), prints the stripped size of the executable, and runs
# the benchmarks. Every figure is printed with its ratio to a baseline
# measured in the same run; the start-up figures are also written to
# <build>/bench/startup/results.json.
#
# Measure on a quiet machine: a busy machine widens the spread. Distinct
# pages need root.
set -euo pipefail
cd "$(dirname "$0")/.."

which=all
case "${1:-}" in
    core | bridge | startup | all) which=$1; shift ;;
esac

build=${BRINDLEWICK_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

run_core() {
    cmake --build "$build" --target brindlewick_bench
    "$build/bench/brindlewick_bench" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
        --benchmark_min_time=0.2
}

run_bridge() {
    cmake --build "$build"
    BRINDLEWICK_BENCH_ROUNDS=${BRINDLEWICK_BENCH_ROUNDS:-7} \
        ctest --test-dir "$build" -R '^e2e_bench_bridge_round_trip$' --output-on-failure -V |
        sed -n '/round(s) after a warm-up/,/passed, /s/^[0-9]*: //p'
}

run_startup() {
    cmake --build "$build" --target bench_startup_programs
    if ! command -v chromium >/dev/null; then
        echo "run: installing Debian's chromium for the browser baseline"
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends chromium
    fi
    programs="$build/bench/startup/programs.json"
    /usr/bin/python3 bench/startup/executable_size.py --programs "$programs"
    /usr/bin/python3 bench/startup/startup_bench.py --programs "$programs" \
        --output "$build/bench/startup/results.json" "$@"
}

case "$which" in
    core) run_core ;;
    bridge) run_bridge ;;
    startup) run_startup "$@" ;;
    all) run_core && run_bridge && run_startup "$@" ;;
esac
