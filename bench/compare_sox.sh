#!/usr/bin/env bash
# Times one 3-minute stereo WAV file through the "vocal_studio" track chain and
# the default master chain (bench/render_wav.cpp, 24-bit out) against a sox
# command line of similar work on the same file:
#   sox in.wav -b 24 out.wav highpass 80 equalizer 3000 1q 3 \
#       compand 0.012,0.09 6:-18,-18,-12 -2 reverb 20
# Both read and write WAV. CPU time (user + system) of RUNS runs each (default
# 5), alternating; prints the medians and their ratio.
# Usage: bench/compare_sox.sh [release build dir, default build-release]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-release}"
runs="${RUNS:-5}"

command -v sox >/dev/null || { echo "compare_sox: sox is not installed" >&2; exit 1; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOXA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target render_wav -j 2 >/dev/null
tool="$build/bench/render_wav"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A voice-like test file: two swept partials with a slow tremolo, 48 kHz, 24-bit.
sox -n -r 48000 -c 2 -b 24 "$work/in.wav" synth 180 sine 220-660 sine 330-880 tremolo 3 60 vol 0.5

TIMEFORMAT='%U %S'
cpu_seconds() { # runs "$@" once, prints user + system seconds
  local t
  t="$( { time "$@" >/dev/null 2>&1; } 2>&1 )"
  awk -v t="$t" 'BEGIN { split(t, a, " "); printf "%.3f\n", a[1] + a[2] }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours=(); theirs=()
for ((i = 0; i < runs; i++)); do
  ours+=("$(cpu_seconds "$tool" "$work/in.wav" "$work/ours.wav")")
  theirs+=("$(cpu_seconds sox "$work/in.wav" -b 24 "$work/sox.wav" highpass 80 equalizer 3000 1q 3 \
            compand 0.012,0.09 6:-18,-18,-12 -2 reverb 20)")
done
ours_median="$(printf '%s\n' "${ours[@]}" | median)"
sox_median="$(printf '%s\n' "${theirs[@]}" | median)"
echo "3-minute stereo WAV, CPU seconds over $runs runs each"
echo "  render_wav (vocal_studio + master, 24-bit): ${ours[*]}  median $ours_median"
echo "  sox (highpass, equalizer, compand, reverb): ${theirs[*]}  median $sox_median"
awk -v a="$ours_median" -v b="$sox_median" 'BEGIN { if (b > 0) printf "  ratio: %.2f x the CPU time of sox (%.2f x its speed)\n", a / b, b / a }'
