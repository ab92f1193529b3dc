#!/usr/bin/env bash
# Runs the support-session benchmark: the program (with its update service on
# this machine) under a private Xvfb, the development server in-process as the
# technician. Prints the latency and transfer tables.
# Usage: bench/plocha/spusti.sh [--prestav] [build folder] [gtest filter]
#
# The build folder is used as it is found: the benchmark (and the program it
# runs) is built only with --prestav.
#
# Each measured case runs in a process of its own: a case brings up a display
# of its own, and GDK stays bound to the first display its process opened.
#
# The program gets a session bus of its own, as on a desktop: without one,
# each desktop notification (one per file sent or fetched) makes GLib fork
# the whole program to start a bus, which the measurement would count.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
prestav=0
if [ "${1:-}" = "--prestav" ]; then
  prestav=1
  shift
fi
build="${1:-$root/build}"
filter="${2:-*}"
bench="$build/bench/plocha/tv_plocha_bench"
export TV_DORVENTIS="$build/dorventis_skuska"
if [ "$prestav" = 1 ]; then
  cmake --build "$build" --target tv_plocha_bench
fi
for f in "$bench" "$TV_DORVENTIS"; do
  if [ ! -x "$f" ]; then
    echo "$f is not built: run with --prestav to build it" >&2
    exit 2
  fi
done

bus=()
if command -v dbus-run-session >/dev/null; then
  bus=(dbus-run-session --)
else
  echo "dbus-run-session is missing (Debian package dbus-daemon): notifications will fork" >&2
fi

# The cases the filter selects, as Suite.Case (gtest lists a suite's name,
# then its cases indented).
mapfile -t pripady < <("$bench" --gtest_filter="$filter" --gtest_list_tests |
  awk '/^[^ ]/ { sada = $1 } /^  [^ ]/ { print sada $1 }')
if [ "${#pripady[@]}" -eq 0 ]; then
  echo "no case matches the filter: $filter" >&2
  exit 2
fi
kod=0
for p in "${pripady[@]}"; do
  "${bus[@]}" "$bench" --gtest_filter="$p" || kod=1
done
exit "$kod"
