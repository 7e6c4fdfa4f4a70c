#!/usr/bin/env bash
# Times a clean build in a fresh build tree (removed afterwards): the program
# alone, then everything else (tests, end-to-end variants, benchmarks).
#
#   bench/build_time.sh [-jN]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:--j$(nproc)}
tree=$(mktemp -d /tmp/brindlewick-clean-build.XXXXXX)
trap 'rm -rf "$tree"' EXIT

seconds() { local start=$SECONDS; "$@" >/dev/null; echo $((SECONDS - start)); }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)

configure=$(seconds cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
program=$(seconds ninja -C "$tree" "$jobs" brindlewick)
rest=$(seconds ninja -C "$tree" "$jobs")
echo "clean build ($jobs; load averages before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg)):"
echo "  configure ${configure} s; the program ${program} s; everything else ${rest} s; total $((configure + program + rest)) s"
