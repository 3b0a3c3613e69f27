#!/usr/bin/env bash
# The Windows studio (corvanta.exe) under Wine on an X server of its own
# (Xvfb, whose screen is also a file we read pixels from): the window opens at
# 1440 × 900 on a data root of its own (Wine's Documents folder is HOME, a
# fresh folder here), each of the three views is kept as a picture and probed
# at the points the Qt window tests check, REC and STOP act, and the close
# (Alt+F4, WM_CLOSE) ends the program with exit code 0.
#
# Wine here has no sound device (its ALSA driver finds none), so the studio
# runs its "No audio device" path: REC starts a take that receives no audio,
# and STOP discards it as too short; both the button faces and the status
# in the project are checked, not a kept take.
#
#   windows_end_to_end.sh CORVANTA_EXE ARTIFACT_DIR
set -euo pipefail
exe="$1"
out="$2"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
probe="$here/xwd_probe.py"

rm -rf "$out"
mkdir -p "$out/fb" "$out/home"
export HOME="$out/home"
export WINEPREFIX="$out/home/prefix"

xpid=""
wpid=""
cleanup() {
  [[ -n "$wpid" ]] && kill "$wpid" 2>/dev/null || true
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  [[ -n "$xpid" ]] && kill "$xpid" 2>/dev/null || true
}
trap cleanup EXIT

# Polls `$@` every 0.2 s for up to $deadline seconds.
until_true() {
  local deadline=$1; shift
  local end=$((SECONDS + deadline))
  until "$@" >/dev/null 2>&1; do
    (( SECONDS < end )) || return 1
    sleep 0.2
  done
}

Xvfb -displayfd 3 -screen 0 1600x1000x24 -fbdir "$out/fb" -nolisten tcp 3>"$out/display" 2>"$out/xvfb.log" &
xpid=$!
until_true 20 test -s "$out/display" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$out/display")"
screen="$out/fb/Xvfb_screen0"

"$root/tools/wine-run" "$exe" >"$out/run.log" 2>&1 &
wpid=$!
# A new Wine prefix takes a while the first time.
until_true 120 xdotool search --name "Corvanta" || { echo "no window"; cat "$out/run.log"; exit 1; }
wid="$(xdotool search --name "Corvanta" | head -1)"
eval "$(xdotool getwindowgeometry --shell "$wid")"
echo "window $wid at ($X, $Y), $WIDTH × $HEIGHT"
[[ "$WIDTH" == 1440 && "$HEIGHT" == 900 ]] || { echo "client area is not 1440 × 900"; exit 1; }
project="$HOME/voice recordg/sessions/Live/project.oxaproj"
until_true 30 test -s "$project" || { echo "no Live session under Documents"; exit 1; }

# Colours of the window (draw.h) and the probes of the Qt window tests.
background=0e0e10 band=18181c accent=e85d04 face=2a2a30 active=c92e2e border=303036
music=205c5c playhead=ffd60a
check() { python3 "$probe" "$screen" "$X" "$Y" check "$@"; }
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }

# The first frame is painted (the timer repaints every 33 ms).
until_true 20 check "1300,100,$band,header band" || true

for view in 0 1 2; do
  click $((20 + 100 * view)) 100
  until_true 10 check "$((20 + 100 * view)),94,$accent,selected tab" || true
  python3 "$probe" "$screen" "$X" "$Y" png 1440 900 "$out/view$view.png"
  check "1300,100,$band,header band" "1300,814,$band,bottom panel" \
        "20,60,$face,REC face" "18,58,$border,REC border" \
        "$((20 + 100 * view)),94,$accent,selected tab" \
        "$((20 + 100 * ((view + 1) % 3))),94,$face,other tab"
  python3 "$probe" "$screen" "$X" "$Y" count "18,8,438,36,$accent" 60   # the accent title
done

click 20 100 # back to Arrange
until_true 10 check "20,94,$accent,Arrange tab"
check "800,600,$background,background below the lanes" \
      "1000,214,$music,demo clip face" \
      "177,400,$playhead,playhead at 0 s"

click 50 70 # REC
until_true 10 check "20,60,$active,REC face while recording" || { check "20,60,$active,REC face while recording"; exit 1; }
python3 "$probe" "$screen" "$X" "$Y" png 1440 900 "$out/recording.png"
click 200 70 # STOP
until_true 10 check "20,60,$face,REC face after STOP" || { check "20,60,$face,REC face after STOP"; exit 1; }

# Close like the close button: the program ends by itself, with exit code 0.
xdotool windowfocus --sync "$wid" key alt+F4
until_true 30 bash -c "! kill -0 $wpid" || { echo "the program did not end after WM_CLOSE"; exit 1; }
wait "$wpid"
code=$?
wpid=""
[[ $code -eq 0 ]] || { echo "exit code $code"; exit 1; }
grep -q '"format": "oxa-project"' "$project"
echo "windows end to end: passed (pictures in $out)"
