#!/usr/bin/env bash
# Installs what is missing, builds the server and starts it in the current directory
# (ConfigSerial.ini is read from and written to the working directory).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" --preset default >/dev/null
cmake --build "$root/build" --target VarnockSerialServer -- -j2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi
exec "$root/build/app/VarnockSerialServer" "$@"
