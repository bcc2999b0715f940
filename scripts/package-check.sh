#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and checks that the installed
# server starts (on the offscreen platform, with the service started from a settings file) and
# answers a query, and that the installed tools run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" --preset default >/dev/null
cmake --build "$root/build" -- -j2 >/dev/null
if ! packaging="$(cd "$root/build" && cpack -G DEB 2>&1)"; then
    echo "$packaging" >&2
    exit 1
fi
package="$(ls -t "$root"/build/varnock-serial-server_*.deb | head -n 1)"

work="$(mktemp -d)"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
dpkg-deb -x "$package" "$work/root"
bin="$work/root/usr/bin"
"$bin/weigh-query" --version >/dev/null
"$bin/kv-scale-simulator" --version >/dev/null

port=$((20000 + RANDOM % 20000))
mkdir "$work/run" "$work/xdg"
printf '[GERAL]\nInicializar=1\nPortaHost=%s\n' "$port" >"$work/run/ConfigSerial.ini"
(cd "$work/run" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/xdg" exec "$bin/VarnockSerialServer") \
    >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do
    grep -q "Servidor Activado" "$work/server.log" && break
    sleep 0.1
done
reply="$("$bin/weigh-query" --port "$port" CFGB)"
kill -TERM "$server_pid"
wait "$server_pid"
server_pid=""
[ "$reply" = "CFGB => 1" ] || { echo "unexpected reply: $reply" >&2; cat "$work/server.log" >&2; exit 1; }
echo "package $(basename "$package"): installed server started and answered; tools run"
