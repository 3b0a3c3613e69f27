#!/usr/bin/env bash
# Test fixture: JACK servers with the dummy driver, with ALSA pointed at a
# configuration without devices so that JACK is PortAudio's only choice.
#   loop      two loopback ports: PortAudio's default duplex device is a
#             digital loop (the input hears the output's left channel 256
#             frames later)
#   playback  two playback ports and no capture: only a playback device
#
#   jack_fixture.sh start STATE_DIR   installs jackd2 if missing, starts both
#   jack_fixture.sh stop STATE_DIR    stops them by their PIDs
#
# start always succeeds. For each server KIND, STATE_DIR/KIND.server holds its
# name, or STATE_DIR/KIND.skip says why it could not be started (the tests
# that need it skip with that text); STATE_DIR/alsa.conf is the ALSA
# configuration.
set -uo pipefail
action=${1:-}
state=${2:-}
[[ -n "$action" && -n "$state" ]] || { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)

stop_servers() {
  local file pid pids=()
  for file in "$state"/*.pid; do
    [[ -f "$file" ]] || continue
    pid=$(cat "$file")
    rm -f "$file"
    kill -0 "$pid" 2>/dev/null || continue
    kill -TERM "$pid" 2>/dev/null && pids+=("$pid")
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null; fi
  done
}

# start_server KIND READY_PORT DRIVER_ARGS...
start_server() {
  local kind=$1 port=$2 server="corvanta-test-$$-$1"
  shift 2
  # -S: synchronous mode, needed for sample-exact loopback. No stdin, and no
  # inherited output: CTest would otherwise wait for the server to close it.
  JACK_DEFAULT_SERVER="$server" jackd -n "$server" -R -S "$@" </dev/null >"$state/$kind.log" 2>&1 &
  echo $! > "$state/$kind.pid"
  for _ in $(seq 100); do
    if JACK_DEFAULT_SERVER="$server" jack_lsp 2>/dev/null | grep -qx "$port"; then
      echo "$server" > "$state/$kind.server"
      echo "jack fixture: $kind server $server running (pid $(cat "$state/$kind.pid"))"
      return 0
    fi
    kill -0 "$(cat "$state/$kind.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "the JACK $kind server did not start within 10 s: $(tail -n 3 "$state/$kind.log" | tr '\n' ' ')" \
    > "$state/$kind.skip"
  cat "$state/$kind.skip"
}

case "$action" in
start)
  [[ -d "$state" ]] && stop_servers
  rm -rf "$state"
  mkdir -p "$state"
  if ! command -v jackd >/dev/null 2>&1 || ! command -v jack_lsp >/dev/null 2>&1; then
    "$root/tools/install-deps" jackd2 >"$state/install.log" 2>&1 || true
  fi
  if ! command -v jackd >/dev/null 2>&1 || ! command -v jack_lsp >/dev/null 2>&1; then
    why="jackd2 is not installed and could not be installed (see $state/install.log)"
    echo "$why" > "$state/loop.skip"
    echo "$why" > "$state/playback.skip"
    echo "jack fixture: $why"
    exit 0
  fi
  printf 'pcm.none { type hw card 99 }\n' > "$state/alsa.conf"
  export JACK_NO_START_SERVER=1 ALSA_CONFIG_PATH="$state/alsa.conf"
  start_server loop loopback:capture_1 -L 2 -d dummy -r 48000 -p 128 -C 0 -P 0
  start_server playback system:playback_1 -d dummy -r 48000 -p 128 -C 0 -P 2
  exit 0
  ;;
stop)
  [[ -d "$state" ]] && stop_servers
  echo "jack fixture: stopped"
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
