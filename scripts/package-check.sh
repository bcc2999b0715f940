#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and checks that the installed
# server starts as an ordinary user (on the offscreen platform, with the service started from a
# settings file), answers a query and writes its log file into the user's state directory, and
# that the installed tools run.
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
made_user=""
cleanup() {
    [ -n "$server_pid" ] && { kill "$server_pid"; wait "$server_pid"; } 2>/dev/null || true
    [ -n "$made_user" ] && userdel "$made_user" 2>/dev/null || true
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
dpkg-deb -x "$package" "$work/root"
bin="$work/root/usr/bin"
"$bin/weigh-query" --version >/dev/null
"$bin/kv-scale-simulator" --version >/dev/null

# The server runs as an ordinary user, as on a desktop: its directory /usr/bin cannot take a
# "log" directory, so with a file handler configured in the user's kvlog.config its log files
# go to the user's state directory. Under CI (root) a user is made for the check and removed
# at the end.
chmod 755 "$work"
chmod a-w "$bin"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
    user=kvcheck
    if ! id -u "$user" >/dev/null 2>&1; then
        useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
        made_user="$user"
    fi
    run_as=(setpriv --reuid="$user" --regid="$user" --init-groups)
else
    user="$(id -un)"
fi
home="$work/home"
mkdir -p "$home/run" "$home/xdg" "$home/config/VarnockSerialServer"
printf 'STARTUP.handlers=TKvJsonFileHandler\nSTARTUP.level=ALL\n' \
    >"$home/config/VarnockSerialServer/kvlog.config"
port=$((20000 + RANDOM % 20000))
printf '[GERAL]\nInicializar=1\nPortaHost=%s\n' "$port" >"$home/run/ConfigSerial.ini"
chown -R "$user" "$home"
chmod 700 "$home/xdg"

(cd "$home/run" && exec "${run_as[@]}" env -i PATH="$PATH" HOME="$home" QT_QPA_PLATFORM=offscreen \
    XDG_RUNTIME_DIR="$home/xdg" XDG_STATE_HOME="$home/state" XDG_CONFIG_HOME="$home/config" \
    "$bin/VarnockSerialServer") >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do
    grep -q "Servidor Activado" "$work/server.log" && break
    sleep 0.1
done
reply="$("$bin/weigh-query" --port "$port" CFGB)"
kill -TERM "$server_pid"
wait "$server_pid"
server_pid=""
fail() { echo "$1" >&2; cat "$work/server.log" >&2; exit 1; }
[ "$reply" = "CFGB => 1" ] || fail "unexpected reply: $reply"

log_dir="$home/state/VarnockSerialServer/log"
log_file="$(ls "$log_dir"/STARTUP*.LOG 2>/dev/null | head -n 1 || true)"
[ -n "$log_file" ] || fail "no STARTUP log file in $log_dir"
grep -q '"Logger":"STARTUP"' "$log_file" || fail "no STARTUP record in $log_file"
grep -q "Archivos de registro en $log_dir" "$work/server.log" || fail "no status line naming $log_dir"
echo "package $(basename "$package"): installed server started as $user and answered; log file $(basename "$log_file") in the user's state directory; tools run"

# The system service: installed on this machine (root only), its unit's command line run as
# the unit's user in the unit's working directory, as systemd would (systemd itself may not run
# here). With no settings file the service mode writes the defaults and listens on 9191.
[ "$(id -u)" -eq 0 ] || { echo "not root: the system service check is skipped"; exit 0; }
unit_value() { sed -n "s/^$1=//p" "$unit" | head -n 1; }
purge() { dpkg --purge varnock-serial-server >/dev/null 2>&1 || true; }
dpkg -i "$package" >/dev/null
trap 'purge; cleanup' EXIT
unit=/usr/lib/systemd/system/varnock-serial-server.service
[ -f "$unit" ] || unit=/lib/systemd/system/varnock-serial-server.service
[ -f "$unit" ] || fail "no systemd unit installed"
service_user="$(unit_value User)"
service_dir="$(unit_value WorkingDirectory)"
service_command="$(unit_value ExecStart)"
id -nG "$service_user" | grep -qw dialout || fail "$service_user is not in dialout"
[ "$(stat -c %U "$service_dir")" = "$service_user" ] || fail "$service_dir is not $service_user's"
runtime="/run/$(unit_value RuntimeDirectory)"
install -d -o "$service_user" -m 0700 "$runtime"
(cd "$service_dir" && exec setpriv --reuid="$service_user" --regid="$service_user" --init-groups \
    env -i PATH="$PATH" HOME="$service_dir" XDG_RUNTIME_DIR="$runtime" $service_command) \
    >"$work/service.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    grep -q "Servidor Activado" "$work/service.log" && break
    sleep 0.1
done
reply="$("$bin/weigh-query" --port 9191 CFGB)"
kill -TERM "$server_pid"
wait "$server_pid" || fail "the service did not end cleanly on SIGTERM"
server_pid=""
cp "$work/service.log" "$work/server.log"
[ "$reply" = "CFGB => 1" ] || fail "the service answered: $reply"
[ -f "$service_dir/ConfigSerial.ini" ] || fail "no ConfigSerial.ini written in $service_dir"
grep -q "Servidor ::> Servidor Desactivado!" "$work/service.log" || fail "no stop lines at SIGTERM"
rm -rf "$runtime"
echo "system service: '$service_command' as $service_user in $service_dir answered and stopped cleanly"
