#!/usr/bin/env bash
# Remakes docs/frame-view.png: the view of a scale's newest frames, taken under Xvfb by the frame
# view's test, with a pseudo-terminal scale in the comma-separated format sending a stable
# frame, a frame in motion and a garbled one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" --preset default >/dev/null
cmake --build "$root/build" --target tst_frame_view -- -j2 >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb KV_FRAME_VIEW_PNG="$root/docs/frame-view.png" \
    xvfb-run -a -s "-screen 0 1024x768x24" "$root/build/tests/server/tst_frame_view" \
    "viewFollowsTheRunningScale:ascii: stable, motion and garbage" >/dev/null)
echo "wrote docs/frame-view.png"
