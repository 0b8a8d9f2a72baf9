#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz for a bounded time each and says what it found.
#   FUZZ_SECONDS  time per target (default 180)
#   FUZZ_RUNS     executions per target instead of / as well as the time (default: no bound)
#   FUZZ_TARGETS  names to run (default: all, e.g. "transport settings")
#   FUZZ_FLAGS    more libFuzzer flags (e.g. -max_len=512)
# Each target's growing corpus is kept in build/fuzz/corpus/<name> (seeded from
# fuzz/corpus/<name>); an input that breaks a target is left in build/fuzz/findings/<name>/.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-180}
runs=${FUZZ_RUNS:--1}
bin=build/fuzz/fuzz
targets=${FUZZ_TARGETS:-$(cd "$bin" && ls fuzz_* 2>/dev/null | sed 's/^fuzz_//')}
[ -n "$targets" ] || { echo "no fuzz targets in $bin: run make fuzz" >&2; exit 2; }

found=0
summary=()
for t in $targets; do
  work=build/fuzz/corpus/$t
  findings=build/fuzz/findings/$t
  log=build/fuzz/logs/$t.log
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  before=$(ls "$findings" | wc -l)
  echo "== $t: ${seconds}s"
  "$bin/fuzz_$t" "$work" "fuzz/corpus/$t" -dict=fuzz/dict/tarnik.dict -max_total_time="$seconds" -runs="$runs" \
    -timeout=60 -print_final_stats=1 -artifact_prefix="$findings/" ${FUZZ_FLAGS:-} >"$log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  if [ "$(ls "$findings" | wc -l)" -gt "$before" ]; then
    found=1
    result="FOUND: $(ls -t "$findings" | head -1) (see $log)"
  elif [ "$rc" -ne 0 ]; then
    found=1
    result="stopped with status $rc (see $log)"
  else
    result="nothing found"
  fi
  summary+=("$(printf '%-16s %12s execs %8s exec/s  cov %6s  %s' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "$result")")
done
echo
printf '%s\n' "${summary[@]}"
exit $found
