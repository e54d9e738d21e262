#!/usr/bin/env bash
# Builds the development configuration of the shell, installs a copy of it as a bundle folder
# under build/, starts the demo service on https://localhost:8443 and the release server on
# https://localhost:8444 beside it, and opens the window from the installed copy. Both servers
# stop when the program ends (also when it ends by restarting into an update: the run waits for
# the restarted copy).
#
#   ./scripts/run.sh                        on the current display
#   ./scripts/run.sh --headless [FILE.png]  under Xvfb: waits for the window, saves a screenshot
#   ./scripts/run.sh --publish VERSION      builds VERSION (such as 2.0.3) and publishes it on the
#                                           release server with scripts/ruvo-release; a running
#                                           program finds it at its next update check
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/dev"
ca="$root/build/dev-ca"
port=8443
release_port=8444
# The installed copy: an update replaces the folder that holds the executable, so the program
# must not run from the build tree.
installed="$root/build/demo-install/Ruvo"
app="$installed/ruvo_app"
# What the launcher becomes: the running program's executable.
shell="$installed/ruvo_shell"
releases="$root/build/demo-releases"
# The demo's packages are signed with the test key whose public half the development build
# trusts by default.
release_key="$root/tests/fixtures/release-key/release.key"
# Slow enough to watch the progress bar fill on the dashboard.
release_rate=$((2 * 1024 * 1024))

usage() {
  echo "usage: $0 [--headless [SCREENSHOT.png] | --publish VERSION]" >&2
  exit 2
}

# The settings every demo build shares; VERSION builds differ only in APP_VERSION.
configure() {
  local folder=$1
  shift
  cmake -S "$root" -B "$folder" -DRUVO_BUILD_TESTS=OFF \
    -DSERVICE_HOST=localhost -DDEV_SERVICE_PORT="$port" -DDEV_CA_CERT="$ca/ca.pem" \
    -DUPDATE_ENDPOINT="https://localhost:$release_port/releases/latest.json" "$@" >/dev/null
}

# A bundle folder as a user installs it: the launcher, the shell and its update helper, the About
# panel's image beside them, the metainfo that names the program's version, and the marker (named
# by the build's own helper) without which an update never replaces the folder.
make_bundle() {
  local from=$1 bundle=$2 marker identifier
  rm -rf "$bundle"
  mkdir -p "$bundle/icons" "$bundle/lib" "$bundle/share/metainfo"
  cp "$from/app/ruvo_app" "$from/app/ruvo_shell" "$bundle/"
  cp "$from/app/lib/ruvo_update_helper" "$bundle/lib/"
  cp "$root/icons/128x128@2x.png" "$bundle/icons/"
  marker=$("$from/updates/ruvo_release_helper" bundle-marker)
  identifier=$(sed -n 2p <<<"$marker")
  cp "$from/packaging/app.metainfo.xml" "$bundle/share/metainfo/$identifier.metainfo.xml"
  printf '%s\n' "$identifier" >"$bundle/$(sed -n 1p <<<"$marker")"
}

publish() {
  local version=$1 folder="$root/build/demo-$1"
  bash "$root/scripts/install-deps.sh"
  bash "$root/scripts/dev-ca.sh" "$ca"
  configure "$folder" -DAPP_VERSION="$version"
  cmake --build "$folder" -j"$(nproc)" --target ruvo_app ruvo_release_helper
  make_bundle "$folder" "$folder/bundle/Ruvo"
  python3 "$root/scripts/ruvo-release" publish "$folder/bundle/Ruvo" --build "$folder" \
    --version "$version" --key "$release_key" --test-release --out "$releases" \
    --base-url "https://localhost:$release_port/releases" \
    --notes "Versión $version de demostración."
  echo "Published Ruvo $version on https://localhost:$release_port/releases/latest.json." \
    "A running program offers it on the dashboard at its next check (30 s after start," \
    "or now with \"Buscar actualizaciones\" in the status-area icon's menu)."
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
  --publish)
    (($# == 2)) || usage
    publish "$2"
    exit 0
    ;;
  *) usage ;;
esac

if [[ $mode == window && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display is available (DISPLAY and WAYLAND_DISPLAY are empty), so the window cannot be shown: run \"$0 --headless\" to open it under Xvfb and save a screenshot instead." >&2
  exit 1
fi

server_pids=()
scratch=""
cleanup() {
  # A copy that an update restarted is no child of this script; it is found by its executable.
  for pid in $(running_copies); do kill "$pid" 2>/dev/null || true; done
  for pid in "${server_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [[ -z $scratch ]] || rm -rf "$scratch"
}
trap cleanup EXIT

# Process ids of the installed copy of the program that are running.
running_copies() {
  local exe
  for exe in /proc/[0-9]*/exe; do
    if [[ $(readlink "$exe" 2>/dev/null) == "$shell" ]]; then
      exe=${exe#/proc/}
      echo "${exe%/exe}"
    fi
  done
}

port_is_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Starts a server in the background and waits until it accepts connections on its port.
start_server() {
  local name=$1 server_port=$2 log=$3
  shift 3
  if port_is_open "$server_port"; then
    echo "Port $server_port is taken by another program; stop it and run again." >&2
    exit 1
  fi
  python3 "$@" --host 127.0.0.1 --port "$server_port" --cert "$ca/server.pem" \
    --key "$ca/server.key" ${log:+--verbose} 2>"${log:-/dev/stderr}" &
  local pid=$!
  server_pids+=("$pid")
  for _ in $(seq 100); do
    port_is_open "$server_port" && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "The $name could not start." >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "The $name did not open port $server_port within 10 seconds." >&2
  exit 1
}

start_servers() {
  local log=${1:-}
  mkdir -p "$releases"
  start_server "demo service" "$port" "$log" "$root/scripts/demo/demo_service.py"
  start_server "release server" "$release_port" "" "$root/scripts/demo/release_server.py" \
    --folder "$releases" --rate "$release_rate"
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
  start_servers "$scratch/demo.log"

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
configure "$build"
cmake --build "$build" -j"$(nproc)" --target ruvo_app ruvo_release_helper
make_bundle "$build" "$installed"

if [[ $mode == headless ]]; then
  mkdir -p "$(dirname "$screenshot")"
  # A private X server and session bus, both gone when the run ends.
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    dbus-run-session -- bash "$0" --in-xvfb "$screenshot"
fi

start_servers
echo "Ruvo opens on https://localhost:$port/dashboard, from $installed." \
  "Closing the window only hides it: quit with Ctrl+Q, from the status-area icon, or with" \
  "Ctrl+C here. To watch an update, run \"$0 --publish 2.0.3\" in another terminal."
status=0
"$app" || status=$?
# After an update the program restarts into the new copy and this one ends: keep the servers
# for the new copy until it ends too.
while [[ -n $(running_copies) ]]; do sleep 1; done
exit "$status"
