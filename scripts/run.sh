#!/usr/bin/env bash
# Installs what is missing, builds the server and starts it in the current directory
# (ConfigSerial.ini is read from and written to the working directory). Without a display it
# runs the service mode, which prints its status lines and writes a default settings file when
# there is none.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" --preset default >/dev/null
cmake --build "$root/build" --target VarnockSerialServer -- -j2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec "$root/build/app/VarnockSerialServer" --headless "$@"
fi
exec "$root/build/app/VarnockSerialServer" "$@"
