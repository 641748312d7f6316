#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds each (default 60), one after the other, under
# AddressSanitizer and UndefinedBehaviorSanitizer, starting from the saved inputs in
# fuzz/corpus/<target>/. New inputs go to build/fuzz-corpus/<target>/, inputs that stop a
# target to build/fuzz-findings/, each target's log to build/fuzz-logs/.
#
#   fuzz/run_all.sh [SECONDS] [TARGET...]
#
# Needs clang and its libFuzzer runtime (scripts/tools.sh fuzz installs them); without them the
# run is skipped with a note (exit status 0). Exits 1 when a target found an input that stops it.
# Besides the table, each target gives a line "fuzz: ok: ..." or "fuzz: FAILED: ...".
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_options fuzz_fold fuzz_base64 fuzz_diagnostics fuzz_adapters fuzz_storage fuzz_cipher_paths fuzz_receipt)
fi

if ! missing=$(scripts/tools.sh --have fuzz); then
  echo "fuzz: SKIPPED: clang with libFuzzer is missing (Debian packages $missing; scripts/tools.sh fuzz installs them)"
  exit 0
fi

cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz || exit 1

mkdir -p build/fuzz-logs build/fuzz-findings
status=0
verdicts=()
printf '%-18s %8s %10s %8s %8s  %s\n' target seconds runs cov corpus result
for target in "${targets[@]}"; do
  work=build/fuzz-corpus/$target
  log=build/fuzz-logs/$target.log
  mkdir -p "$work"
  ./build/fuzz/fuzz/"$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
    -artifact_prefix=build/fuzz-findings/"$target"- "$work" fuzz/corpus/"$target" >"$log" 2>&1
  code=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  corpus=$(grep -oE 'corp: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  result=clean
  if [ $code -ne 0 ]; then
    result="FOUND (see $log)"
    status=1
  fi
  printf '%-18s %8s %10s %8s %8s  %s\n' "$target" "$seconds" "${runs:-?}" "${cov:-?}" "${corpus:-?}" "$result"
  verdicts+=("fuzz: $([ $code -eq 0 ] && echo ok || echo FAILED): $target, ${runs:-?} inputs in $seconds s: $result")
done
printf '%s\n' "${verdicts[@]}"
exit $status
