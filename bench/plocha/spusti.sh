#!/usr/bin/env bash
# Runs the support-session benchmark: the program (with its update service on
# this machine) under a private Xvfb, the development server in-process as the
# technician. Prints the latency and transfer tables.
# Usage: bench/plocha/spusti.sh [build folder] [gtest filter]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target tv_plocha_bench
export TV_DORVENTIS="$build/dorventis_skuska"
exec "$build/bench/plocha/tv_plocha_bench" --gtest_filter="${2:-*}"
