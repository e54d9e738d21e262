#!/usr/bin/env bash
# Configures the project in a fresh folder with the given settings changed, and checks the
# outcome: "fails" must stop with a message naming the first setting given, "passes" must
# configure, and "trusts-test-key" must configure and say that the build trusts the test key.
# Every case is a production build with a public key of its own (the public half of
# tests/fixtures/production-key, whose secret half was thrown away) unless it sets
# UPDATE_PUBLIC_KEY, DEV_SERVICE_PORT or RUVO_BUILD_TESTS itself.
#   configure_with.sh <cmake> <source> <work-dir> fails|passes|trusts-test-key [NAME=VALUE]...
set -uo pipefail
cmake=$1 source=$2 work=$3 expect=$4
shift 4
name="" value=""
if (($# > 0)); then
  name=${1%%=*} value=${1#*=}
fi

rm -rf "$work"
args=(-S "$source" -B "$work" -DRUVO_BUILD_TESTS=OFF
      -DUPDATE_PUBLIC_KEY="$(base64 -w0 "$source/tests/fixtures/production-key/ruvo.pub")")
for setting in "$@"; do
  args+=("-D$setting")
done
output=$("$cmake" "${args[@]}" 2>&1)
status=$?
rm -rf "$work"
# CMake wraps long messages, so blanks and line breaks are folded before a search.
folded=$(tr -s ' \n' '  ' <<<"$output")

case "$expect" in
  passes | trusts-test-key)
    if ((status != 0)); then
      echo "configure failed:"; echo "$output"; exit 1
    fi
    if [[ $expect == trusts-test-key ]] &&
       ! grep -qF "UPDATE_PUBLIC_KEY is not set: this development or test build trusts the public test key" <<<"$folded"; then
      echo "configure did not say that the build trusts the test key:"; echo "$output"; exit 1
    fi ;;
  fails)
    if ((status == 0)); then
      echo "configure accepted $name=\"$value\""; exit 1
    fi
    if ! grep -qF "Invalid build setting $name=" <<<"$folded"; then
      echo "configure failed without naming $name:"; echo "$output"; exit 1
    fi ;;
  *) echo "unknown expectation $expect"; exit 2 ;;
esac
echo "$expect: ${name:-defaults} ${value}"
