#!/usr/bin/env bash
# Verifies packages of 1 MiB to 256 MiB with the updater's verifier and with `minisign -V` on
# the same files and signatures, prehashed and legacy, and prints the times side by side
# (wall time of each whole process, median and best of several alternating runs, file in the
# page cache).
#   bench/verify_bench.sh [build folder] [runs]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/bench}
runs=${2:-7}
key_dir="$root/tests/fixtures/release-key"

if [[ ! -x "$build/bench/verify_package" ]]; then
  # A development build (never shipped), which may trust the test key without naming it.
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRUVO_BUILD_TESTS=OFF \
    -DDEV_SERVICE_PORT=8443 >/dev/null
  cmake --build "$build" -j2 --target verify_package >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall time of one run of "$@" in microseconds.
time_us() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

# "median / best" in milliseconds of the given times.
summary_ms() {
  printf '%s\n' "$@" | sort -n | awk -v n="$#" '
    NR == 1 { best = $1 } NR == int((n + 1) / 2) { median = $1 }
    END { printf "%.1f / %.1f", median / 1000, best / 1000 }'
}

printf '| size | kind | ruvo verifier, median / best (ms) | minisign -V, median / best (ms) | ratio of medians |\n'
printf '| ---: | --- | ---: | ---: | ---: |\n'
for mib in 1 4 16 64 256; do
  package="$work/package-$mib.tar.gz"
  head -c $((mib * 1024 * 1024)) /dev/urandom >"$package"
  for kind in prehashed legacy; do
    flags=()
    [[ $kind == legacy ]] && flags=(-l)
    minisign -S "${flags[@]}" -s "$key_dir/release.key" -m "$package" -x "$package.minisig" \
      </dev/null >/dev/null
    cat "$package" >/dev/null  # into the page cache for both tools
    # Runs alternate, so a busy machine slows both tools alike.
    ours=() theirs=()
    for ((i = 0; i < runs; i++)); do
      ours+=("$(time_us "$build/bench/verify_package" "$package" "$package.minisig" "$key_dir/release.pub")")
      theirs+=("$(time_us minisign -V -q -p "$key_dir/release.pub" -m "$package" -x "$package.minisig")")
    done
    ours=$(summary_ms "${ours[@]}")
    theirs=$(summary_ms "${theirs[@]}")
    ratio=$(awk -v a="${ours%% *}" -v b="${theirs%% *}" 'BEGIN { printf "%.2f", a / b }')
    printf '| %d MiB | %s | %s | %s | %s |\n' "$mib" "$kind" "$ours" "$theirs" "$ratio"
  done
  rm -f "$package" "$package.minisig"
done
