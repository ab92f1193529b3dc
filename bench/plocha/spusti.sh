#!/usr/bin/env bash
# Runs the support-session benchmark: the program (with its update service on
# this machine) under a private Xvfb, the development server in-process as the
# technician. Prints the latency and transfer tables.
# Usage: bench/plocha/spusti.sh [build folder] [gtest filter]
#
# The program gets a session bus of its own, as on a desktop: without one,
# each desktop notification (one per file sent or fetched) makes GLib fork
# the whole program to start a bus, which the measurement would count.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target tv_plocha_bench
export TV_DORVENTIS="$build/dorventis_skuska"
bench=("$build/bench/plocha/tv_plocha_bench" --gtest_filter="${2:-*}")
if command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- "${bench[@]}"
fi
echo "dbus-run-session is missing (Debian package dbus-daemon): notifications will fork" >&2
exec "${bench[@]}"
