#!/usr/bin/env bash
# Runs scripts/check-layers.sh on small trees, each a copy of the script and of the real list
# of layers with a few source files, and checks which trees it lets pass.
#
#   check-layers-cases.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A tree that passes: a header in each of a few layers, each including one below it.
make_tree() {
    local tree="$1"
    mkdir -p "$tree/scripts" "$tree/platform" "$tree/service" "$tree/protocol" "$tree/web" \
        "$tree/ui" "$tree/tests"
    cp "$source_dir/scripts/check-layers.sh" "$source_dir/scripts/layers.txt" "$tree/scripts/"
    printf '# Tree\n\n<!-- layer table: written by scripts/check-layers.sh --fix from scripts/layers.txt -->\n<!-- end of layer table -->\n' \
        >"$tree/README.md"
    echo '#pragma once' >"$tree/platform/Seam.h"
    printf '#pragma once\n#include "Seam.h"\n' >"$tree/service/Core.h"
    printf '#include "Core.h"\n' >"$tree/protocol/Server.cpp"
    printf '#pragma once\n#include "Core.h"\n' >"$tree/web/Face.h"
    printf '#include "Face.h"\n#include "ui_Window.h"\n' >"$tree/ui/Window.cpp"
    echo '<ui/>' >"$tree/ui/Window.ui"
    echo '#pragma once' >"$tree/tests/Helper.h"
    (cd "$tree" && git init -q && "$tree/scripts/check-layers.sh" --fix && git add -A)
}

# expect NAME pass|fail TEXT SETUP: builds a tree, runs SETUP in it, runs the check and
# compares its outcome, and that its output holds TEXT.
expect() {
    local name="$1" outcome="$2" text="$3" setup="$4" tree="$work/$1" output status=0
    make_tree "$tree"
    (cd "$tree" && eval "$setup")
    output="$("$tree/scripts/check-layers.sh" 2>&1)" || status=$?
    if { [ "$outcome" = pass ] && [ $status -ne 0 ]; } \
        || { [ "$outcome" = fail ] && [ $status -ne 1 ]; } \
        || ! grep -qF -- "$text" <<<"$output"; then
        echo "FAIL $name: expected $outcome with '$text', got exit $status:"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "PASS $name"
    fi
}

expect clean_tree pass "service/ (layer 3): includes only its own" ':'
expect new_folder_with_upward_include fail "novo/ is not in scripts/layers.txt" '
    mkdir novo
    printf "#pragma once\n#include \"Face.h\"\n" >novo/Bridge.h
    printf "#include \"Bridge.h\"\n" >service/Core.cpp'
expect new_folder_without_code fail "extra/ is not in scripts/layers.txt" '
    mkdir extra && echo note >extra/notes.txt'
expect upward_include fail "service/Core.cpp includes ui_Window.h from ui/" '
    printf "#include \"ui_Window.h\"\n" >service/Core.cpp'
expect sibling_face_include fail "protocol/Server.cpp includes Face.h from web/" '
    printf "#include \"Face.h\"\n" >>protocol/Server.cpp'
expect include_of_tests fail "platform/Seam.h includes Helper.h from tests/" '
    printf "#include \"Helper.h\"\n" >>platform/Seam.h'
expect include_with_path_and_spaces fail "service/Core.h includes ../web/Face.h from web/" '
    printf "  # include \"../web/Face.h\"\n" >>service/Core.h'
expect stale_readme_table fail "layer table differs" '
    sed -i "s/the logging framework/a logger/" README.md'

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "All cases passed"
