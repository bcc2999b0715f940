#!/usr/bin/env bash
# Checks that includes run only downward through the layers listed in scripts/layers.txt:
# a file may include headers of its own folder and of lower layers; folders on the same layer
# never include each other, and no layered code includes a folder outside the layers (tools,
# tests). Fails closed: a top-level folder missing from the list fails the check, and so does a
# README whose layer table differs from the list. Prints one line per layered folder and every
# include that breaks the rule; exits 1 on any fault.
#
#   scripts/check-layers.sh          check
#   scripts/check-layers.sh --fix    rewrite the README's layer table from the list
set -euo pipefail
cd "$(dirname "$0")/.."

list=scripts/layers.txt
readme=README.md
table_begin='<!-- layer table: written by scripts/check-layers.sh --fix from scripts/layers.txt -->'
table_end='<!-- end of layer table -->'

trim() {
    local text="$1"
    text="${text#"${text%%[![:space:]]*}"}"
    printf '%s' "${text%"${text##*[![:space:]]}"}"
}

# The list, in its order: folder -> layer ("-" outside the layers) and what the folder holds.
declare -A layer=() holds=()
folders=()
while IFS='|' read -r folder rank what; do
    folder=$(trim "$folder")
    [[ -z "$folder" || "$folder" == \#* ]] && continue
    folders+=("$folder")
    layer[$folder]=$(trim "$rank")
    holds[$folder]=$(trim "$what")
done <"$list"

is_layered() { [ "${layer[$1]}" != "-" ]; }

# "`ui/` and below": the folders one layer down, which stand for everything beneath them.
may_include() {
    local rank=${layer[$1]} below=() folder
    is_layered "$1" || return 0
    if [ "$rank" -eq 0 ]; then
        printf 'nothing of ours'
        return
    fi
    for folder in "${folders[@]}"; do
        is_layered "$folder" && [ "${layer[$folder]}" -eq $((rank - 1)) ] && below+=("\`$folder/\`")
    done
    local joined
    joined=$(printf '%s, ' "${below[@]}")
    joined=${joined%, }
    if [ "$rank" -eq 1 ]; then printf '%s' "$joined"; else printf '%s and below' "$joined"; fi
}

write_table() {
    echo "$table_begin"
    echo "| folder | what it holds | may include |"
    echo "|---|---|---|"
    for folder in "${folders[@]}"; do
        echo "| \`$folder/\` | ${holds[$folder]} | $(may_include "$folder") |"
    done
    echo "$table_end"
}

# The README with its table replaced by one written from the list.
readme_with_table() {
    local table
    table=$(write_table)
    awk -v begin="$table_begin" -v end="$table_end" -v table="$table" '
        $0 == begin { print table; skipping = 1; next }
        $0 == end { skipping = 0; next }
        !skipping { print }' "$readme"
}

if [ "${1:-}" = "--fix" ]; then
    grep -qxF "$table_begin" "$readme" || { echo "$readme has no line '$table_begin'" >&2; exit 1; }
    readme_with_table >"$readme.new"
    mv "$readme.new" "$readme"
    exit 0
fi

status=0

# Every top-level folder with a file that git tracks or would track must be in the list.
while IFS= read -r folder; do
    if [ -z "${layer[$folder]+known}" ]; then
        echo "$folder/ is not in $list: add it with its layer, or \"-\" outside the layers"
        status=1
    fi
done < <(git ls-files --cached --others --exclude-standard | sed -n 's|^\([^./][^/]*\)/.*|\1|p' | sort -u)

if ! grep -qxF "$table_begin" "$readme" || ! diff -u "$readme" <(readme_with_table) >/dev/null; then
    echo "$readme's layer table differs from $list (scripts/check-layers.sh --fix writes it)"
    status=1
fi

# Which folder each of our headers lives in; a Designer form's generated header belongs to the
# form's folder. Layered folders come last, so their headers win a clash of names with a test.
declare -A home=()
for pass in outside layered; do
    for folder in "${folders[@]}"; do
        [ -d "$folder" ] || continue
        if is_layered "$folder"; then [ $pass = layered ] || continue; else [ $pass = outside ] || continue; fi
        while IFS= read -r file; do
            name=${file##*/}
            case "$name" in
                *.h) home[$name]=$folder ;;
                *.ui) home[ui_${name%.ui}.h]=$folder ;;
            esac
        done < <(find "$folder" -type f \( -name '*.h' -o -name '*.ui' \))
    done
done

for folder in "${folders[@]}"; do
    [ -d "$folder" ] && is_layered "$folder" || continue
    bad=0
    while IFS=: read -r file _ header; do
        target=${home[${header##*/}]:-}
        [ -n "$target" ] && [ "$target" != "$folder" ] || continue
        if ! is_layered "$target" || [ "${layer[$target]}" -ge "${layer[$folder]}" ]; then
            echo "  $file includes $header from $target/"
            bad=1
        fi
    done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$folder" \
                 --include='*.h' --include='*.cpp' \
                 | sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)"$/:\1/')
    if [ $bad -eq 0 ]; then
        echo "$folder/ (layer ${layer[$folder]}): includes only its own and lower layers"
    else
        echo "$folder/ (layer ${layer[$folder]}): includes a higher, sibling or outside folder"
        status=1
    fi
done
exit $status
