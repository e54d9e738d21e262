#!/usr/bin/env bash
# Configures the project in a fresh folder with at most one setting changed, and checks the
# outcome: "fails" must stop with a message naming the setting, "passes" must configure.
#   configure_with.sh <cmake> <source> <work-dir> fails|passes [NAME VALUE]
set -uo pipefail
cmake=$1 source=$2 work=$3 expect=$4
name=${5:-} value=${6:-}

rm -rf "$work"
args=(-S "$source" -B "$work" -DRUVO_BUILD_TESTS=OFF)
[[ -n "$name" ]] && args+=("-D$name=$value")
output=$("$cmake" "${args[@]}" 2>&1)
status=$?
rm -rf "$work"

case "$expect" in
  passes)
    if ((status != 0)); then
      echo "configure failed with the default settings:"; echo "$output"; exit 1
    fi ;;
  fails)
    if ((status == 0)); then
      echo "configure accepted $name=\"$value\""; exit 1
    fi
    # CMake wraps long messages, so blanks and line breaks are folded before the search.
    if ! tr -s ' \n' '  ' <<<"$output" | grep -qF "Invalid build setting $name="; then
      echo "configure failed without naming $name:"; echo "$output"; exit 1
    fi ;;
  *) echo "unknown expectation $expect"; exit 2 ;;
esac
echo "$expect: ${name:-defaults} ${value}"
