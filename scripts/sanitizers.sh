#!/usr/bin/env bash
# Runs the tests under the sanitizers, each build in its own directory:
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer, the whole suite;
#   build-tsan  ThreadSanitizer, the tests that run threads: acquisition and end-to-end.
# Every sanitizer stops the test at its first report, so any report fails this script.
# Suppressions live in sanitizers/ and name only system and Qt libraries.
#
#   scripts/sanitizers.sh [asan] [tsan]      (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${KV_JOBS:-2}"
# Labels of the tests whose threads ThreadSanitizer watches.
tsan_labels="${KV_TSAN_LABELS:-acquisition|server}"
runs=("$@")
[ ${#runs[@]} -eq 0 ] && runs=(asan tsan)

scripts/install-deps.sh

run_asan() {
    cmake --preset asan >/dev/null
    cmake --build --preset asan -- -j"$jobs"
    ctest --preset asan -j"$jobs"
}

run_tsan() {
    cmake --preset tsan >/dev/null
    # Only the programs of the chosen tests are built; test names are their target names.
    mapfile -t tests < <(ctest --test-dir build-tsan -N -L "$tsan_labels" \
        | sed -n 's/^ *Test *#[0-9]*: *//p')
    if [ ${#tests[@]} -eq 0 ]; then
        echo "No tests carry the labels $tsan_labels" >&2
        return 1
    fi
    cmake --build --preset tsan --target "${tests[@]}" -- -j"$jobs"
    ctest --preset tsan -L "$tsan_labels"
}

for run in "${runs[@]}"; do
    case "$run" in
        asan) run_asan ;;
        tsan) run_tsan ;;
        *) echo "Unknown run: $run (asan or tsan)" >&2; exit 2 ;;
    esac
done
echo "Sanitizer runs passed: ${runs[*]}"
