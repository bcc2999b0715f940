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
# Labels left out of the ASan run: the stress tests time out or exceed their memory bounds
# under ASan's slowdown and shadow memory. KV_ASAN_EXCLUDE_LABELS= runs them too.
asan_exclude_labels="${KV_ASAN_EXCLUDE_LABELS-stress}"
# Labels of the tests whose threads ThreadSanitizer watches.
tsan_labels="${KV_TSAN_LABELS:-acquisition|service|server}"
# ThreadSanitizer of clang 14 aborts in its clone() interceptor when Qt starts a child
# process (QProcess, "CHECK failed ... ForkAfter"), so tests that start programs run under
# TSan without those test functions: whole programs here, single functions as program:function.
tsan_skip_programs="${KV_TSAN_SKIP_PROGRAMS:-tst_server_process}"
tsan_skip_functions="${KV_TSAN_SKIP_FUNCTIONS:-tst_reader:simulatorScaleThenHangUp \
    tst_formats:simulatorFramesAndCommands tst_service:formatScaleAnswersAsItShows \
    tst_detection_window:acceptedDetectionFillsThePageWithoutSaving \
    tst_scale_panel:registeredWeighingPrintsItsTicket}"
tsan_options="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/sanitizers/tsan.supp"
runs=("$@")
[ ${#runs[@]} -eq 0 ] && runs=(asan tsan)

scripts/install-deps.sh

run_asan() {
    cmake --preset asan >/dev/null
    cmake --build --preset asan -- -j"$jobs"
    if [ -n "$asan_exclude_labels" ]; then
        ctest --preset asan -LE "$asan_exclude_labels"
    else
        ctest --preset asan
    fi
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

    # Programs with skipped functions leave the CTest run and run their other functions alone.
    local partial
    partial=$(printf '%s\n' $tsan_skip_functions | cut -d: -f1 | sort -u)
    ctest --preset tsan -L "$tsan_labels" \
        -E "^($(echo $tsan_skip_programs $partial | tr ' ' '|'))\$"
    local program path run function
    for program in $partial; do
        path=$(find build-tsan/tests -type f -perm -u+x -name "$program" | head -n 1)
        run=()
        for function in $(QT_QPA_PLATFORM=offscreen "$path" -functions | sed 's/()$//'); do
            [[ " $tsan_skip_functions " == *" $program:$function "* ]] || run+=("$function")
        done
        echo "== $program under TSan: ${run[*]}"
        QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="$tsan_options" "$path" "${run[@]}"
    done
}

for run in "${runs[@]}"; do
    case "$run" in
        asan) run_asan ;;
        tsan) run_tsan ;;
        *) echo "Unknown run: $run (asan or tsan)" >&2; exit 2 ;;
    esac
done
echo "Sanitizer runs passed: ${runs[*]}"
