#!/usr/bin/env bash
# Checks that includes run only downward through the layers of the code:
#   platform <- Log <- settings, acquisition <- service <- weighings <- protocol, web, fleet
#   <- ui <- app
# A file may include headers of its own folder and of lower layers; folders on the same layer
# (settings and acquisition, or two faces) never include each other. Prints one line per
# folder and every include that breaks the rule; exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A layer=([platform]=0 [Log]=1 [settings]=2 [acquisition]=2 [service]=3
                  [weighings]=4 [protocol]=5 [web]=5 [fleet]=5 [ui]=6 [app]=7)

# Which folder each of our headers lives in; a Designer form's generated header belongs to the
# form's folder.
declare -A home=()
for folder in "${!layer[@]}"; do
    [ -d "$folder" ] || continue
    while IFS= read -r file; do
        name=$(basename "$file")
        case "$name" in
            *.h) home[$name]=$folder ;;
            *.ui) home[ui_${name%.ui}.h]=$folder ;;
        esac
    done < <(find "$folder" -type f \( -name '*.h' -o -name '*.ui' \))
done

status=0
for folder in platform Log settings acquisition service weighings protocol web fleet ui app; do
    [ -d "$folder" ] || continue
    bad=0
    while IFS=: read -r file _ header; do
        target=${home[$header]:-}
        [ -n "$target" ] || continue
        if [ "$target" != "$folder" ] && [ "${layer[$target]}" -ge "${layer[$folder]}" ]; then
            echo "  $file includes $header from $target/"
            bad=1
        fi
    done < <(grep -rnoE '^#include "[^"]+"' "$folder" --include='*.h' --include='*.cpp' \
                 | sed -E 's/#include "([^"]+)"/\1/')
    if [ $bad -eq 0 ]; then
        echo "$folder/ (layer ${layer[$folder]}): includes only its own and lower layers"
    else
        echo "$folder/ (layer ${layer[$folder]}): includes a higher or sibling layer"
        status=1
    fi
done
exit $status
