#!/usr/bin/env bash
# Runs the fuzz targets for a long time, two at a time at low priority, and prints each one's
# executions and coverage.
#   fuzz/campaign.sh SECONDS [--merge] [TARGET...]
# Builds build/fuzz first. Each target starts from its seeds (fuzz/corpus/TARGET) and keeps
# what it finds in build/fuzz/campaign/TARGET/corpus; --merge adds the inputs that reach new
# coverage to the seeds in the tree. A crash leaves its input in build/fuzz/campaign/TARGET/
# and fails the campaign. Set RUVO_FUZZ_JOBS for more or fewer targets at a time.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:?usage: fuzz/campaign.sh SECONDS [--merge] [TARGET...]}
shift
merge=0
if [[ "${1:-}" == "--merge" ]]; then merge=1; shift; fi
build="$root/build/fuzz"
jobs=${RUVO_FUZZ_JOBS:-2}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DRUVO_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target ruvo_fuzz_targets >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
  for seeds in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

run_one() {
  local target=$1 work="$build/campaign/$1"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  local options=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len=65536
                 -print_final_stats=1 -artifact_prefix="$work/")
  [[ -f "$root/fuzz/$target.dict" ]] && options+=(-dict="$root/fuzz/$target.dict")
  nice -n 10 "$build/fuzz/fuzz_$target" "${options[@]}" "$work/corpus" "$root/fuzz/corpus/$target" \
    >"$work/log" 2>&1
}

failed=0
pids=()
names=()
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  run_one "$target" &
  pids+=($!)
  names+=("$target")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "${names[$i]}: FAILED, see $build/campaign/${names[$i]}/log" >&2
    failed=1
  fi
done

printf '%-16s %12s %8s %8s %8s\n' target executions exec/s cov ft
for target in "${targets[@]}"; do
  log="$build/campaign/$target/log"
  executions=$(sed -n 's/^stat::number_of_executed_units: //p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: //p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")
  printf '%-16s %12s %8s %8s %8s\n' "$target" "${executions:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}"
  if ((merge)); then
    "$build/fuzz/fuzz_$target" -merge=1 "$root/fuzz/corpus/$target" "$build/campaign/$target/corpus" \
      >>"$log" 2>&1
  fi
done
exit "$failed"
