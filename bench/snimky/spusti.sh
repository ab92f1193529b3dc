#!/usr/bin/env bash
# Runs the snapshot benchmark on a private Xvfb of 1920x1080 whose content
# keeps moving (the screen-video bench's drawing): ours, then ffmpeg.
# Usage: bench/snimky/spusti.sh [build folder] [seconds] [ffmpeg -q:v]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
sekundy="${2:-10}"
q="${3:-6}"
bench="$build/bench/snimky/tv_snimky_bench"
kreslic_bin="$build/bench/video/tv_video_bench"
[ -x "$bench" ] || cmake --build "$build" --target tv_snimky_bench
[ -x "$kreslic_bin" ] || cmake --build "$build" --target tv_video_bench

cisla="$(mktemp)"
export TV_BENCH_ZMENY="$(mktemp)"
/usr/bin/Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1920x1080x24 3>"$cisla" 2>/dev/null &
xvfb=$!
kreslic=""
upratanie() {
  if [ -n "$kreslic" ]; then kill "$kreslic" 2>/dev/null || true; wait "$kreslic" 2>/dev/null || true; fi
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$cisla" "$TV_BENCH_ZMENY"
}
trap upratanie EXIT
for _ in $(seq 100); do [ -s "$cisla" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$cisla")"
"$kreslic_bin" kresli &
kreslic=$!
sleep 1
"$bench" "$sekundy" "$q"
