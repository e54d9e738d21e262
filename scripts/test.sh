#!/usr/bin/env bash
# Builds the shell and runs every test: unit tests, the updater against a local HTTPS release
# server, page scripts in Chromium and WebKitGTK, and the program end to end under Xvfb, where it
# draws without acceleration; its window, page and screenshot cases run once more with the
# engine forced to composite (label `accelerated`), the way it draws with a graphics device.
# Then the unit and updates tests once more under AddressSanitizer and UndefinedBehaviorSanitizer
# (build/sanitize), and each fuzz target for a short while (build/fuzz).
# Arguments go to ctest, and run a selection of the first build's tests only. An end-to-end test
# that cannot run fails unless RUVO_ALLOW_SKIP=1.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/test"

bash "$root/scripts/install-deps.sh" --tests
bash "$root/scripts/dev-ca.sh" "$root/build/dev-ca"

# The default settings must stay valid: configure a production build, with a public key of its
# own (tests/fixtures/production-key, whose secret half was thrown away), without building it.
# Without a key, a production build must stop, naming UPDATE_PUBLIC_KEY.
cmake -S "$root" -B "$root/build/production-check" -DRUVO_BUILD_TESTS=OFF \
  -DUPDATE_PUBLIC_KEY="$(base64 -w0 "$root/tests/fixtures/production-key/ruvo.pub")" >/dev/null
keyless="$root/build/production-check-without-key"
rm -rf "$keyless"
if output=$(cmake -S "$root" -B "$keyless" -DRUVO_BUILD_TESTS=OFF 2>&1) ||
   ! grep -q "Invalid build setting UPDATE_PUBLIC_KEY=" <<<"$output"; then
  echo "A production build without UPDATE_PUBLIC_KEY must stop, naming it:" >&2
  echo "$output" >&2
  exit 1
fi
rm -rf "$keyless"

# Tests run against local services on 127.0.0.1, so the tested program is a development build;
# its release server is the test service, for the end-to-end update installation. RUVO_TEST_PORT
# lets two checkouts run their tests side by side.
port=${RUVO_TEST_PORT:-18443}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Paths relative to the checkout, and no working folder in the hash: the builds that the tests
# make beside this one (the Debian package's, the Debian-kind helper's) find its objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S "$root" -B "$build" "${launcher[@]}" \
  -DSERVICE_HOST=localhost -DDEV_SERVICE_PORT="$port" -DDEV_CA_CERT="$root/build/dev-ca/ca.pem" \
  -DUPDATE_ENDPOINT="https://localhost:$port/releases/latest.json"
cmake --build "$build" -j"$(nproc)"

for setup in "$root"/tests/setup/*.sh; do
  [[ -e "$setup" ]] && bash "$setup"
done

# Every test gets a private X server and session bus, stopped when the tests end.
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  dbus-run-session -- ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"

# A selection of tests (arguments) is run in the build above only.
(($# == 0)) || exit 0

# The unit and updates tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (label `sanitize`); only those tests are built there, none of the GTK and WebKit suites.
sanitize="$root/build/sanitize"
cmake -S "$root" -B "$sanitize" "${launcher[@]}" -DRUVO_SANITIZE=ON \
  -DSERVICE_HOST=localhost -DDEV_SERVICE_PORT="$port" -DDEV_CA_CERT="$root/build/dev-ca/ca.pem" \
  -DUPDATE_ENDPOINT="https://localhost:$port/releases/latest.json"
cmake --build "$sanitize" -j"$(nproc)" --target ruvo_sanitized_tests
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  dbus-run-session -- ctest --test-dir "$sanitize" --output-on-failure -j"$(nproc)" -L sanitize

# Every fuzz target (fuzz/) for a short while from its seeds, under clang's libFuzzer with the
# same sanitizers; fuzz/campaign.sh runs them for longer.
fuzz="$root/build/fuzz"
fuzz_launcher=()
command -v ccache >/dev/null && fuzz_launcher=("${launcher[@]}" -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$fuzz" "${fuzz_launcher[@]}" -DRUVO_FUZZ=ON
cmake --build "$fuzz" -j"$(nproc)" --target ruvo_fuzz_targets
ctest --test-dir "$fuzz" --output-on-failure -j"$(nproc)" -L fuzz
