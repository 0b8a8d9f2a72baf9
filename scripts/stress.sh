#!/usr/bin/env bash
# make stress: the checks under the strain a CI machine may be under, to find those that depend
# on timing they do not own. In order, each stopping the run at its first failure:
#  1. the native suites (ctest) three times over (--repeat until-fail:3) beside CPU burners,
#     one per core (STRESS_BURNERS=N for another number);
#  2. the same on two cores only (taskset), without burners: CI's machine may have two;
#  3. the browser suite (tests/e2e) twice, beside the burners again.
# The burners are this script's own processes and end with it.
set -euo pipefail
cd "$(dirname "$0")/.."

cores=$(nproc)
JOBS=${JOBS:-$cores}
BURNERS=${STRESS_BURNERS:-$cores}
burners=()

start_burners() {
  for _ in $(seq "$BURNERS"); do
    sh -c 'while :; do :; done' &
    burners+=("$!")
  done
}
stop_burners() {
  for pid in "${burners[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${burners[@]}"; do wait "$pid" 2>/dev/null || true; done
  burners=()
}
trap stop_burners EXIT

[ -x build/debug/tarnik-devhost ] || { echo "stress: build/debug is not built (make debug)" >&2; exit 1; }

echo "== stress 1/3: native suites three times over beside $BURNERS CPU burners"
start_burners
ctest --test-dir build/debug --output-on-failure -j "$JOBS" --timeout 600 --repeat until-fail:3
stop_burners

if [ "$cores" -ge 2 ]; then
  # The first two of the cores this script may use, so that a run pinned elsewhere stays there.
  two=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
  echo "== stress 2/3: native suites three times over on two cores ($two)"
  taskset -c "$two" ctest --test-dir build/debug --output-on-failure -j 2 --timeout 900 --repeat until-fail:3
fi

echo "== stress 3/3: the browser suite twice beside $BURNERS CPU burners"
start_burners
for run in 1 2; do
  echo "-- browser suite, run $run of 2"
  TARNIK_DEVHOST="$PWD/build/debug/tarnik-devhost" node --test --test-concurrency=1 tests/e2e/
done
stop_burners
echo "stress: every run passed."
