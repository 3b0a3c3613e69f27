#!/usr/bin/env bash
# Test fixture: a JACK server with the dummy driver and two loopback ports, so
# that PortAudio's default duplex device is a digital loop (the input hears
# the output's left channel 256 frames later). ALSA is pointed at a
# configuration without devices, so JACK is the only choice.
#
#   jack_fixture.sh start STATE_DIR   installs jackd2 if missing, starts the server
#   jack_fixture.sh stop STATE_DIR    stops the server by its PID
#
# start always succeeds; when no server could be started, STATE_DIR/skip says
# why and the device tests skip with that text. Otherwise STATE_DIR/server
# holds the server name and STATE_DIR/alsa.conf the ALSA configuration.
set -uo pipefail
action=${1:-}
state=${2:-}
[[ -n "$action" && -n "$state" ]] || { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)

stop_server() {
  [[ -f "$state/pid" ]] || return 0
  local pid
  pid=$(cat "$state/pid")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null; fi
  fi
  rm -f "$state/pid"
}

skip() {
  echo "$1" > "$state/skip"
  echo "jack fixture: $1"
  exit 0
}

case "$action" in
start)
  stop_server
  rm -rf "$state"
  mkdir -p "$state"
  if ! command -v jackd >/dev/null 2>&1 || ! command -v jack_lsp >/dev/null 2>&1; then
    "$root/tools/install-deps" jackd2 >"$state/install.log" 2>&1 || true
  fi
  command -v jackd >/dev/null 2>&1 || skip "jackd2 is not installed and could not be installed (see $state/install.log)"

  server="corvanta-test-$$"
  printf 'pcm.none { type hw card 99 }\n' > "$state/alsa.conf"
  export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1 ALSA_CONFIG_PATH="$state/alsa.conf"
  # -S: synchronous mode, needed for sample-exact loopback. No stdin, and no
  # inherited output: CTest would otherwise wait for the server to close it.
  jackd -n "$server" -R -S -L 2 -d dummy -r 48000 -p 128 -C 0 -P 0 \
    </dev/null >"$state/jackd.log" 2>&1 &
  echo $! > "$state/pid"
  for _ in $(seq 100); do
    if jack_lsp 2>/dev/null | grep -q '^loopback:capture_1$'; then
      echo "$server" > "$state/server"
      echo "jack fixture: server $server running (pid $(cat "$state/pid"))"
      exit 0
    fi
    kill -0 "$(cat "$state/pid")" 2>/dev/null || break
    sleep 0.1
  done
  stop_server
  skip "the JACK dummy server did not start within 10 s: $(tail -n 3 "$state/jackd.log" | tr '\n' ' ')"
  ;;
stop)
  stop_server
  echo "jack fixture: stopped"
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
