#!/usr/bin/env bash
# Builds the development configuration of the shell, starts the demo service on
# https://localhost:8443 and opens the window on it. The demo service stops when the program ends.
#
#   ./scripts/run.sh                        on the current display
#   ./scripts/run.sh --headless [FILE.png]  under Xvfb: waits for the window, saves a screenshot
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/dev"
ca="$root/build/dev-ca"
port=8443
app="$build/app/ruvo_app"

usage() {
  echo "usage: $0 [--headless [SCREENSHOT.png]]" >&2
  exit 2
}

mode=window
screenshot="$build/ruvo-screenshot.png"
case "${1:-}" in
  "") ;;
  --headless)
    mode=headless
    (($# <= 2)) || usage
    (($# == 2)) && screenshot=$(realpath -m "$2")
    ;;
  --in-xvfb) mode=in-xvfb; screenshot=$2 ;;  # the headless mode, once inside Xvfb
  *) usage ;;
esac

if [[ $mode == window && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display is available (DISPLAY and WAYLAND_DISPLAY are empty), so the window cannot be shown: run \"$0 --headless\" to open it under Xvfb and save a screenshot instead." >&2
  exit 1
fi

demo_pid=""
scratch=""
cleanup() {
  if [[ -n $demo_pid ]]; then
    kill "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
  fi
  [[ -z $scratch ]] || rm -rf "$scratch"
}
trap cleanup EXIT

port_is_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
}

# Starts the demo service in the background and waits until it accepts connections.
start_demo_service() {
  local log=${1:-}
  if port_is_open; then
    echo "Port $port is taken by another program; stop it and run again." >&2
    exit 1
  fi
  local args=(--host 127.0.0.1 --port "$port" --cert "$ca/server.pem" --key "$ca/server.key")
  if [[ -n $log ]]; then
    python3 "$root/scripts/demo/demo_service.py" "${args[@]}" --verbose 2>"$log" &
  else
    python3 "$root/scripts/demo/demo_service.py" "${args[@]}" &
  fi
  demo_pid=$!
  for _ in $(seq 100); do
    port_is_open && return 0
    if ! kill -0 "$demo_pid" 2>/dev/null; then
      echo "The demo service could not start." >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "The demo service did not open port $port within 10 seconds." >&2
  exit 1
}

# Waits until the window "Ruvo" is shown and its page drawn, then saves the window's picture.
take_screenshot() {
  local app_pid=$1 demo_log=$2 window=""
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name '^Ruvo$' 2>/dev/null | head -1 || true)
    [[ -n $window ]] && break
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  if [[ -z $window ]]; then
    echo "The window \"Ruvo\" was not shown within 60 seconds." >&2
    return 1
  fi
  # The icon is the page's last file; once it is served, give WebKit a moment to paint.
  for _ in $(seq 150); do
    grep -q '"GET /icons/icon-192x192.png' "$demo_log" && break
    sleep 0.1
  done
  sleep 2
  kill -0 "$app_pid" 2>/dev/null || return 1
  import -window "$window" "$screenshot"
  echo "The window is shown; screenshot saved to $screenshot"
}

run_in_xvfb() {
  # A throw-away home for the program's own files, so the run leaves nothing behind.
  scratch=$(mktemp -d)
  export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
  export XDG_DATA_HOME="$scratch/data"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
  start_demo_service "$scratch/demo.log"

  "$app" &
  local app_pid=$! status=0
  take_screenshot "$app_pid" "$scratch/demo.log" || status=1
  if kill -0 "$app_pid" 2>/dev/null; then
    # Ends the program and WebKit's helper processes, and waits until they are gone.
    python3 "$root/scripts/process_tree.py" "$app_pid"
    wait "$app_pid" 2>/dev/null || true
  else
    local app_status=0
    wait "$app_pid" || app_status=$?
    echo "ruvo_app ended before its window could be saved, with status $app_status." >&2
    status=1
  fi
  exit "$status"
}

if [[ $mode == in-xvfb ]]; then
  run_in_xvfb
fi

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/dev-ca.sh" "$ca"
cmake -S "$root" -B "$build" -DRUVO_BUILD_TESTS=OFF \
  -DSERVICE_HOST=localhost -DDEV_SERVICE_PORT="$port" -DDEV_CA_CERT="$ca/ca.pem" >/dev/null
cmake --build "$build" -j"$(nproc)" --target ruvo_app

if [[ $mode == headless ]]; then
  mkdir -p "$(dirname "$screenshot")"
  # A private X server and session bus, both gone when the run ends.
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    dbus-run-session -- bash "$0" --in-xvfb "$screenshot"
fi

start_demo_service
echo "Ruvo opens on https://localhost:$port/dashboard. Closing the window only hides it:" \
  "quit with Ctrl+Q, from the status-area icon, or with Ctrl+C here."
"$app"
