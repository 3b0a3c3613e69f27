#!/usr/bin/env bash
# End to end: the real studio under Xvfb, on the JACK loopback server of the
# audio host's fixture, with HOME in a private folder. It mutes "Vocal 1" (so that
# its monitored input does not feed the loop back), presses Calibrate in the
# Master view and waits for the measured round trip to be stored, clicks REC,
# waits a second, clicks STOP, and expects the take on disk and in the saved
# project, holding what the studio played and lined up with it within one
# frame (take_alignment mixes the saved project again to compare). A second
# copy of the studio started on the same session must say so and touch
# nothing. A second take is cut short by SIGTERM while recording and must be
# kept too. Then the studio starts again, an edit
# is made and the studio is closed at once: the edit is in the project after
# the close. Screenshots go to ARTIFACT_DIR.
#
#   window_end_to_end.sh CORVANTA ARTIFACT_DIR TAKE_ALIGNMENT     (exit 77: skipped)
set -uo pipefail
program=$1
artifacts=$2
aligner=$3
state=${OXA_TEST_JACK_DIR:-}

skip() { echo "SKIP: $1"; exit 77; }
fail() { echo "FAIL: $1"; [[ -f "$work/corvanta.log" ]] && sed 's/^/  corvanta: /' "$work/corvanta.log"; exit 1; }

[[ -n "$state" ]] || skip "no JACK server: run through CTest, whose fixture starts one"
[[ -f "$state/loop.skip" ]] && skip "no JACK server: $(cat "$state/loop.skip")"
[[ -s "$state/loop.server" ]] || skip "no JACK server: the fixture left no loop server name in $state"
for tool in Xvfb xdotool ffmpeg sox jack_lsp; do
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
mkdir -p "$artifacts" "$work/home"

# A display of its own: Xvfb picks a free number and writes it when ready.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || skip "Xvfb did not start: $(tail -n 2 "$work/xvfb.log" | tr '\n' ' ')"

export DISPLAY=":$(head -n 1 "$work/display")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=xcb
export ALSA_CONFIG_PATH="$state/alsa.conf" JACK_DEFAULT_SERVER="$(cat "$state/loop.server")" JACK_NO_START_SERVER=1
live="$HOME/voice recordg/sessions/Live"

"$program" </dev/null >"$work/corvanta.log" 2>&1 &
studio_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "Recording & Mixing" | head -n 1)
[[ -n "$window" ]] || fail "the studio window did not appear"
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
[[ "$geometry" == "1440x900" ]] || fail "window is $geometry, not 1440x900"
# The audio device opens on its own thread: wait for its ports on the server.
for _ in $(seq 200); do jack_lsp 2>/dev/null | grep -q '^PortAudio:out_0$' && break; sleep 0.1; done
jack_lsp 2>/dev/null | grep -q '^PortAudio:out_0$' || fail "the studio did not open the audio device"

# No window manager: the window's client area is what xdotool clicks into.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
screenshot() { ffmpeg -hide_banner -loglevel error -y -f x11grab -video_size 1440x900 -i "$DISPLAY+0,0" -frames:v 1 "$artifacts/$1"; }

click 20 270 # M of "Vocal 1"
sleep 0.3
# Calibrate (Master view): the clicks play for 1.5 s while the window goes on;
# the measurement is stored for the device once the window has picked it up.
settings="$XDG_CONFIG_HOME/corvanta/latency.txt"
click 265 105 # the Master tab
sleep 0.3
click 100 433 # Calibrate
for _ in $(seq 100); do [[ -s "$settings" ]] && break; sleep 0.1; done
[[ -s "$settings" ]] || fail "Calibrate stored no round trip"
echo "calibrated: $(cat "$settings")"
screenshot end_to_end_calibrated.png
click 65 105 # back to the Arrange view
sleep 0.3
click 20 60 # REC
sleep 1
click 180 70 # STOP

shopt -s nullglob
takes=("$live"/audio/take_*.wav)
[[ ${#takes[@]} -eq 1 ]] || fail "expected one take file, found ${#takes[@]}"
take=${takes[0]}
take_id=$(basename "$take" .wav)
# The take is read back and saved in the background: wait for the project file.
for _ in $(seq 100); do grep -q "\"id\": \"$take_id\"" "$live/project.oxaproj" && break; sleep 0.1; done
grep -q "\"id\": \"$take_id\"" "$live/project.oxaproj" || fail "take $take_id is not in the saved project"
screenshot end_to_end_after_take.png
[[ $(grep -c '"role": "take"' "$live/project.oxaproj") -eq 1 ]] || fail "the project should hold one take"
length=$(sox "$take" -n stat 2>&1 | awk '/^Length/ {print $3}')
peak=$(sox "$take" -n stat 2>&1 | awk '/^Maximum amplitude/ {print $3}')
awk -v l="$length" 'BEGIN { exit !(l >= 0.8 && l <= 2.5) }' || fail "take is $length s long"
# The loop hears the studio's output: the demo bed through the master chain.
awk -v p="$peak" 'BEGIN { exit !(p >= 0.01) }' || fail "take is silent (peak $peak)"
echo "take $take_id: $length s, peak $peak"
# Calibrated: what was recorded lines up with what the studio played.
lag=$("$aligner" "$live" "$take_id" 2>"$work/aligner.log") || fail "take_alignment: $(cat "$work/aligner.log")"
(( lag >= -1 && lag <= 1 )) || fail "the calibrated take lies $lag frames off the backing"
echo "take lines up with the backing: $lag frames off"

# A second copy on the same session says so, and leaves the session alone
# once its box is closed.
fingerprint() { cat "$live/project.oxaproj" "$live"/audio/* 2>/dev/null | md5sum; }
before=$(fingerprint)
"$program" </dev/null >"$work/second.log" 2>&1 &
second_pid=$!
box=""
for _ in $(seq 150); do
  box=$(xdotool search --onlyvisible --pid "$second_pid" 2>/dev/null | head -n 1)
  [[ -n "$box" ]] || ! kill -0 "$second_pid" 2>/dev/null && break
  sleep 0.1
done
[[ -n "$box" ]] || { kill -KILL "$second_pid" 2>/dev/null; fail "the second copy showed no message"; }
grep -q "This session is already open in another Corvanta window" "$work/second.log" ||
  { kill -KILL "$second_pid"; fail "the second copy did not say the session is open: $(cat "$work/second.log")"; }
xdotool windowfocus --sync "$box" key Return 2>/dev/null
for _ in $(seq 100); do kill -0 "$second_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$second_pid" 2>/dev/null; then kill -KILL "$second_pid"; fail "the second copy did not exit after its box"; fi
wait "$second_pid"
[[ "$(fingerprint)" == "$before" ]] || fail "the second copy changed the session"
echo "a second copy said the session is open and touched nothing"

# Closing by SIGTERM while recording keeps that take as well.
click 20 60 # REC
sleep 1
kill -TERM "$studio_pid"
wait "$studio_pid"
code=$?
studio_pid=""
[[ $code -eq 0 ]] || fail "the studio ended with code $code after SIGTERM"
[[ $(grep -c '"role": "take"' "$live/project.oxaproj") -eq 2 ]] || fail "the take cut short by SIGTERM was not kept"
echo "second take kept after SIGTERM"

# Closing right after an edit keeps the edit (nothing waits for Save).
muted() { python3 -c 'import json,sys; p=json.load(open(sys.argv[1])); print(str([t for t in p["tracks"] if t["name"]=="Vocal 1"][0]["mute"]).lower())' "$live/project.oxaproj"; }
[[ $(muted) == true ]] || fail "Vocal 1 should still be muted from the first run"
"$program" </dev/null >>"$work/corvanta.log" 2>&1 &
studio_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "Recording & Mixing" | head -n 1)
[[ -n "$window" ]] || fail "the studio window did not appear again"
click 20 270 # M of "Vocal 1": unmuted
kill -TERM "$studio_pid"
wait "$studio_pid"
code=$?
studio_pid=""
[[ $code -eq 0 ]] || fail "the studio ended with code $code after the edit and SIGTERM"
[[ $(muted) == false ]] || fail "the edit made right before closing was lost"
echo "edit made right before closing kept"
