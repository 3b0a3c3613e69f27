#!/usr/bin/env bash
# The real studio under Xvfb, on the JACK loopback server of the audio host's
# fixture, stopped and untouched for 10 seconds: the CPU time of its
# user-interface thread and of the whole process (every thread, the audio
# callback's included), from /proc. An idle window repaints nothing: the
# user-interface thread stays under UI_LIMIT_PERCENT (generous for a machine
# shared with other builds; the target is under 1 % of a core). The whole
# process, whose audio callback keeps running while stopped, stays under
# PROCESS_LIMIT_PERCENT.
#
#   window_idle_cpu.sh CORVANTA [UI_LIMIT_PERCENT] [PROCESS_LIMIT_PERCENT]   (exit 77: skipped)
set -uo pipefail
program=$1
limit=${2:-3}
process_limit=${3:-10}
state=${OXA_TEST_JACK_DIR:-}
seconds=10

skip() { echo "SKIP: $1"; exit 77; }
fail() { echo "FAIL: $1"; [[ -f "$work/corvanta.log" ]] && sed 's/^/  corvanta: /' "$work/corvanta.log"; exit 1; }

[[ -n "$state" ]] || skip "no JACK server: run through CTest, whose fixture starts one"
[[ -f "$state/loop.skip" ]] && skip "no JACK server: $(cat "$state/loop.skip")"
[[ -s "$state/loop.server" ]] || skip "no JACK server: the fixture left no loop server name in $state"
for tool in Xvfb xdotool jack_lsp getconf; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

work=$(mktemp -d)
xvfb_pid=""
studio_pid=""
cleanup() {
  [[ -n "$studio_pid" ]] && kill -KILL "$studio_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home"

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || skip "Xvfb did not start: $(tail -n 2 "$work/xvfb.log" | tr '\n' ' ')"

export DISPLAY=":$(head -n 1 "$work/display")"
export HOME="$work/home" QT_QPA_PLATFORM=xcb
export ALSA_CONFIG_PATH="$state/alsa.conf" JACK_DEFAULT_SERVER="$(cat "$state/loop.server")" JACK_NO_START_SERVER=1

"$program" </dev/null >"$work/corvanta.log" 2>&1 &
studio_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "Recording & Mixing" | head -n 1)
[[ -n "$window" ]] || fail "the studio window did not appear"
for _ in $(seq 200); do jack_lsp 2>/dev/null | grep -q '^PortAudio:out_0$' && break; sleep 0.1; done
jack_lsp 2>/dev/null | grep -q '^PortAudio:out_0$' || fail "the studio did not open the audio device"

# Start-up work (the first paints, waveform summaries) is over once the
# process's CPU time stops growing between two samples.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$studio_pid/stat"; }
# The main thread is the user-interface thread.
ui_ticks() { awk '{print $14 + $15}' "/proc/$studio_pid/task/$studio_pid/stat"; }
previous=$(cpu_ticks)
for _ in $(seq 100); do
  sleep 0.2
  now=$(cpu_ticks)
  (( now - previous <= 1 )) && break
  previous=$now
done

hz=$(getconf CLK_TCK)
start_ticks=$(cpu_ticks)
start_ui=$(ui_ticks)
start_ns=$(date +%s%N)
sleep "$seconds" # the measurement window
end_ticks=$(cpu_ticks)
end_ui=$(ui_ticks)
end_ns=$(date +%s%N)
kill -0 "$studio_pid" 2>/dev/null || fail "the studio ended while idle"
share() { awk -v t="$1" -v hz="$hz" -v ns=$((end_ns - start_ns)) 'BEGIN { printf "%.2f", 100 * (t / hz) / (ns / 1e9) }'; }
ui_percent=$(share $((end_ui - start_ui)))
percent=$(share $((end_ticks - start_ticks)))
echo "idle CPU over $seconds s: user-interface thread $ui_percent %, whole process $percent % of a core (ticks of 1/$hz s)"
awk -v p="$ui_percent" -v l="$limit" 'BEGIN { exit !(p <= l) }' ||
  fail "the idle user-interface thread used $ui_percent %, above $limit %"
awk -v p="$percent" -v l="$process_limit" 'BEGIN { exit !(p <= l) }' ||
  fail "the idle process used $percent %, above $process_limit %"
kill -TERM "$studio_pid"
wait "$studio_pid"
studio_pid=""
