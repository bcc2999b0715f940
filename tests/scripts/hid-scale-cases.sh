#!/bin/bash
# The udev helper that tells a USB scale by its report descriptor, run on descriptor files as
# sysfs gives them: scales (one- and two-byte usage page, after a long item) and devices that
# are no scales (a keyboard, 0x8D as another item's data or inside a long item, cut short).
set -u
helper="$1/packaging/udev/hid-scale"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
check() {
    local expected=$1 hex=$2
    printf '%b' "$(echo "$hex" | sed 's/../\\x&/g')" >"$dir/report_descriptor"
    "$helper" "$dir/report_descriptor"
    local got=$?
    if [ "$got" != "$expected" ]; then
        echo "FAIL: $hex gave $got, expected $expected"
        failed=1
    fi
}
check 0 058D0920A101858D0932A102850309700971150025082501750895018102C0C0
check 0 068D000920A101C0
check 0 FE02AB0102058D0920
check 1 05010906A101050719E029E7150025017501
check 1 05010906A101158D258D0A8D00
check 1 FE02AB058D05010906
check 1 0501090606
check 1 ""
"$helper" "$dir/missing" && { echo "FAIL: a missing file is a scale"; failed=1; }
exit $failed
