#!/usr/bin/env bash
# Test fixture: JACK servers with the dummy driver, with ALSA pointed at a
# configuration without devices so that JACK is PortAudio's only choice.
#   loop      two loopback ports: PortAudio's default duplex device is a
#             digital loop (the input hears the output's left channel 256
#             frames later)
#   playback  two playback ports and no capture: only a playback device
#   lost      one capture and two playback ports, for the tests that kill
#             its server (STATE_DIR/lost.pid). JACK keeps a server's slot in
#             its registry (eight in all, for every user of the machine)
#             after a kill -9 until a server of the same name starts, so this
#             one's name is the same for every run in STATE_DIR, and stop
#             starts it once more when it was killed, to stop it cleanly.
#
#   jack_fixture.sh start STATE_DIR   installs jackd2 if missing, starts both
#   jack_fixture.sh stop STATE_DIR    stops them by their PIDs
#   jack_fixture.sh revive STATE_DIR KIND
#                                     starts KIND's server again under its
#                                     name when it is not running (the lost
#                                     device's tests kill it)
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

# alive PID: the process runs (a killed server may stay a zombie for a while).
alive() {
  local stat
  stat=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ -n "$stat" && "$stat" != Z* ]]
}

# The ready port and the jackd arguments of each kind of server.
server_port() {
  case "$1" in
  loop) echo loopback:capture_1 ;;
  playback) echo system:playback_1 ;;
  lost) echo system:capture_1 ;;
  esac
}
server_args() {
  case "$1" in
  loop) echo -L 2 -d dummy -r 48000 -p 128 -C 0 -P 0 ;;
  playback) echo -d dummy -r 48000 -p 128 -C 0 -P 2 ;;
  lost) echo -d dummy -r 48000 -p 128 -C 1 -P 2 ;;
  esac
}

# start_server KIND [NAME]
start_server() {
  local kind=$1 server=${2:-"corvanta-test-$$-$1"}
  rm -f "$state/$kind.skip"
  [[ "$kind" == lost && -z "${2:-}" ]] && server="corvanta-test-$(printf '%s' "$state" | cksum | cut -d' ' -f1)-lost"
  local port
  port=$(server_port "$kind")
  # shellcheck disable=SC2046 # the arguments are words
  set -- $(server_args "$kind")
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
    echo "$why" > "$state/lost.skip"
    echo "jack fixture: $why"
    exit 0
  fi
  printf 'pcm.none { type hw card 99 }\n' > "$state/alsa.conf"
  export JACK_NO_START_SERVER=1 ALSA_CONFIG_PATH="$state/alsa.conf"
  start_server loop
  start_server playback
  start_server lost
  exit 0
  ;;
revive)
  kind=${3:-}
  [[ -f "$state/$kind.server" ]] || { echo "no $kind server to revive in $state" >&2; exit 1; }
  if [[ -f "$state/$kind.pid" ]]; then
    pid=$(cat "$state/$kind.pid")
    alive "$pid" && exit 0
    # JACK refuses the name while the killed server's process id exists,
    # even as a zombie: wait until it has been reaped.
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  export JACK_NO_START_SERVER=1 ALSA_CONFIG_PATH="$state/alsa.conf"
  start_server "$kind" "$(cat "$state/$kind.server")"
  [[ -f "$state/$kind.skip" ]] && exit 1
  exit 0
  ;;
stop)
  if [[ -f "$state/lost.server" ]] && ! { [[ -f "$state/lost.pid" ]] && alive "$(cat "$state/lost.pid")"; }; then
    export JACK_NO_START_SERVER=1 ALSA_CONFIG_PATH="$state/alsa.conf"
    start_server lost "$(cat "$state/lost.server")" >/dev/null
  fi
  [[ -d "$state" ]] && stop_servers
  # The semaphore a killed client left behind.
  [[ -f "$state/lost.server" ]] && rm -f "/dev/shm/jack_sem.$(id -u)_$(cat "$state/lost.server")_"*
  echo "jack fixture: stopped"
  ;;
*)
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
  ;;
esac
