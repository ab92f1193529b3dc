#!/usr/bin/env bash
# Runs the screen-video benchmark on a private Xvfb of 1920x1080 with moving
# content: ours, then ffmpeg x11grab + libx264 at the same settings.
# Usage: bench/video/spusti.sh [build folder] [seconds per run] [zataz|bez|oboje] [rounds]
# (load: busy loops on every processor during each run, none, or both in turn)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
sekundy="${2:-10}"
zataz="${3:-zataz}"
kola="${4:-3}"
bench="$build/bench/video/tv_video_bench"
[ -x "$bench" ] || cmake --build "$build" --target tv_video_bench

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
"$bench" kresli &
kreslic=$!
# The display server and the drawing stand for the desktop, not for what is
# measured: raised above the bench's busy loops (where allowed), the screen
# keeps changing and answering grabs for ours and ffmpeg alike.
if renice -n -10 -p "$xvfb" "$kreslic" >/dev/null 2>&1; then
  echo "Xvfb and the drawing run at nice -10"
else
  echo "Xvfb and the drawing run at the default priority (raising it was not allowed)"
fi
sleep 1
"$bench" meraj "$sekundy" "$zataz" "$kola"
