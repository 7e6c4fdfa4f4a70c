#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for a given
# time. Exits non-zero when a target finds a crash, a leak, undefined
# behaviour or a timeout; the input that did it is kept under
# <build>/fuzz-artifacts/.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#
# New inputs go to <build>/fuzz-corpus/<target>; the committed seeds under
# tests/fuzz/corpus are only read. BRINDLEWICK_FUZZ_KEEP=1 merges what a run
# found back into the committed corpus (only inputs that add coverage).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
build=${BRINDLEWICK_FUZZ_BUILD_DIR:-build-fuzz}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_scheme_request fuzz_fallback_message fuzz_local_request fuzz_origin_pattern fuzz_capability
             fuzz_downloads_file fuzz_download_placement)
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBRINDLEWICK_WERROR=ON -DBRINDLEWICK_FUZZ=ON -DBUILD_TESTING=OFF -DBRINDLEWICK_E2E=OFF \
        -DBRINDLEWICK_BENCHMARKS=OFF
fi
cmake --build "$build" --target brindlewick_fuzz

mkdir -p "$build/fuzz-artifacts"
failed=()
for target in "${targets[@]}"; do
    seeds="tests/fuzz/corpus/$target"
    found="$build/fuzz-corpus/$target"
    mkdir -p "$found"
    echo "== $target: ${seconds}s"
    if ! "$build/tests/fuzz/$target" "$found" "$seeds" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" \
            > "$build/fuzz-artifacts/$target.log" 2>&1; then
        tail -n 60 "$build/fuzz-artifacts/$target.log"
        failed+=("$target")
        continue
    fi
    grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb' "$build/fuzz-artifacts/$target.log" || true
    if [ "${BRINDLEWICK_FUZZ_KEEP:-0}" = 1 ]; then
        "$build/tests/fuzz/$target" -merge=1 "$seeds" "$found" > /dev/null 2>&1
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
