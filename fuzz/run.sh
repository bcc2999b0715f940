#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each for the given number of
# seconds (default 60). Fails when any target finds a crash, a sanitizer report, a broken
# property or a time-out; the input that did it is left in build-fuzz/findings/.
#
#   fuzz/run.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
# Every target of fuzz/targets.txt, with its dictionary.
declare -A dictionary=()
listed=()
while read -r target _ dict; do
    [[ -z "$target" || "$target" == \#* ]] && continue
    listed+=("$target")
    if [ "$dict" != "-" ]; then dictionary[$target]="fuzz/$dict"; fi
done <fuzz/targets.txt
[ ${#targets[@]} -eq 0 ] && targets=("${listed[@]}")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -- -j2

build=build-fuzz
mkdir -p "$build/findings"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/sanitizers/lsan.supp:print_suppressions=0"

failed=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048
        -print_final_stats=1 -artifact_prefix="$build/findings/$target-")
    [ -n "${dictionary[$target]:-}" ] && options+=(-dict="${dictionary[$target]}")
    echo "== $target: $seconds s"
    log="$build/findings/$target.log"
    if ! "$build/fuzz/$target" "${options[@]}" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
        failed+=("$target")
        tail -n 60 "$log"
    else
        grep -E '^#[0-9]+.*DONE' "$log" || true
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "Fuzzing failed: ${failed[*]} (inputs in $build/findings/)"
    exit 1
fi
echo "Fuzzing passed: ${targets[*]}"
