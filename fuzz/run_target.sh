#!/usr/bin/env bash
# Runs one fuzz target for a bounded time from its seeds, as the test command does:
#   run_target.sh PROGRAM FUZZ_DIR TARGET SECONDS WORK_DIR
# New inputs go to a scratch corpus under WORK_DIR, never into the seeds in the tree. A crash, a
# broken property, a leak or a hang (an input slower than 60 s: the bound is wide, since a busy
# machine slows every input) fails the run and leaves the input in WORK_DIR/TARGET/.
set -euo pipefail
program=$1 fuzz_dir=$2 target=$3 seconds=$4 work=$5/$3
rm -rf "$work"
mkdir -p "$work/corpus"
options=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len=65536
         -print_final_stats=1 -artifact_prefix="$work/")
[[ -f "$fuzz_dir/$target.dict" ]] && options+=(-dict="$fuzz_dir/$target.dict")
exec "$program" "${options[@]}" "$work/corpus" "$fuzz_dir/corpus/$target"
