#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over our C++ sources: the layered folders of
# scripts/layers.txt and tools/, as compiled in a build directory's compile_commands.json
# (default build, which must be built first so that the generated headers exist). Fails on any
# finding; two jobs at a time.
#
#   scripts/clang-tidy.sh [build-directory]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
[ -f "$build/compile_commands.json" ] || { echo "No $build/compile_commands.json: build $build first" >&2; exit 1; }

folders=$(sed -nE 's/^([A-Za-z]+)[[:space:]]*\|[[:space:]]*[0-9]+[[:space:]]*\|.*/\1/p' scripts/layers.txt | paste -sd'|')
ours="^$PWD/($folders|tools)/"
# Header findings count for our headers only, never for Qt's or generated ones.
run-clang-tidy -quiet -j "${KV_JOBS:-2}" -p "$build" -header-filter="$ours" "$ours.*\\.cpp\$" \
    2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$build/clang-tidy.log" || true
findings=$(grep -cE '^/.*: (warning|error): ' "$build/clang-tidy.log" || true)
if [ "$findings" -ne 0 ] || grep -q 'Error while processing' "$build/clang-tidy.log"; then
    grep -E -A3 '^/.*: (warning|error): ' "$build/clang-tidy.log" | head -n 400
    echo "clang-tidy: $findings finding(s) (full output in $build/clang-tidy.log)"
    exit 1
fi
echo "clang-tidy: no findings in our sources"
