#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and checks that the installed
# server starts as an ordinary user (on the offscreen platform, with the service started from a
# settings file), answers a query and writes its log file into the user's state directory, and
# that the installed tools run. Then, as root: lintian finds no error, the unit's exposure is
# 3.0 or lower, the installed service runs as its unit would, an upgrade restarts it and a
# purge leaves nothing behind.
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

# The package as Debian's checker sees it: no errors.
lintian --fail-on error "$package" >"$work/lintian.log" 2>&1 \
    || { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
echo "lintian: no errors ($(grep -c '^W:' "$work/lintian.log" || true) warnings)"

# The unit's confinement as systemd rates it: exposure 3.0 or lower.
unit_file="$(find "$work/root" -name varnock-serial-server.service -path '*/systemd/system/*')"
[ -n "$unit_file" ] || fail "no systemd unit in the package"
exposure="$(systemd-analyze security --offline=true "$unit_file" 2>/dev/null \
    | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')"
[ -n "$exposure" ] || fail "systemd-analyze gave no exposure level for $unit_file"
awk -v e="$exposure" 'BEGIN { exit !(e <= 3.0) }' || fail "unit exposure $exposure is above 3.0"
echo "unit: exposure $exposure"

# The system service: installed on this machine (root only), its unit's command line run as
# the unit's user in the unit's working directory, with the unit's environment, umask and
# limit of open files and its runtime directory made as systemd makes it (systemd itself may
# not run here). With no settings file the service mode writes the defaults and listens on 9191.
[ "$(id -u)" -eq 0 ] || { echo "not root: the system service check is skipped"; exit 0; }
unit_value() { sed -n "s/^$1=//p" "$unit" | head -n 1; }
# Everything outside the package's own files that a purge must leave as it found it; in /tmp,
# where other programs come and go, whatever belongs to the service's user is looked for.
system_state() {
    find /etc /var /run -xdev \
        -path /var/lib/dpkg -prune -o -path /var/log -prune -o -path /var/cache -prune \
        -o -path "$work" -prune -o -print 2>/dev/null \
        | grep -vxE '/etc/(passwd|group|shadow|gshadow)-' | sort
    getent passwd | cut -d: -f1 | sort
    getent group | cut -d: -f1,4 | sort
}
system_state >"$work/state-before"
purge() { dpkg --purge varnock-serial-server >/dev/null 2>&1 || true; }
dpkg -i "$package" >/dev/null
trap 'purge; cleanup' EXIT
unit=/usr/lib/systemd/system/varnock-serial-server.service
[ -f "$unit" ] || unit=/lib/systemd/system/varnock-serial-server.service
[ -f "$unit" ] || fail "no systemd unit installed"
documentation="$(unit_value Documentation)"
[ -f "${documentation#file:}" ] || fail "the unit's documentation $documentation is not installed"
service_user="$(unit_value User)"
service_dir="$(unit_value WorkingDirectory)"
service_command="$(unit_value ExecStart)"
id -nG "$service_user" | grep -qw dialout || fail "$service_user is not in dialout"
[ "$(stat -c %U "$service_dir")" = "$service_user" ] || fail "$service_dir is not $service_user's"
runtime="/run/$(unit_value RuntimeDirectory)"
install -d -o "$service_user" -g "$service_user" -m "$(unit_value RuntimeDirectoryMode || true)" \
    "$runtime"
mapfile -t unit_environment < <(sed -n 's/^Environment=//p' "$unit")
files_limit="$(unit_value LimitNOFILE)"
(cd "$service_dir" && umask "$(unit_value UMask)" \
    && exec prlimit --nofile="$files_limit:$files_limit" \
        setpriv --reuid="$service_user" --regid="$service_user" --init-groups \
        env -i PATH="$PATH" "${unit_environment[@]}" $service_command) \
    >"$work/service.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    grep -q "Servidor Activado" "$work/service.log" && break
    sleep 0.1
done
reply="$("$bin/weigh-query" --port 9191 CFGB)"
[ -f "$runtime/InstanciaIniciada.lock" ] || fail "the instance lock is not in $runtime"
kill -TERM "$server_pid"
wait "$server_pid" || fail "the service did not end cleanly on SIGTERM"
server_pid=""
cp "$work/service.log" "$work/server.log"
[ "$reply" = "CFGB => 1" ] || fail "the service answered: $reply"
[ -f "$service_dir/ConfigSerial.ini" ] || fail "no ConfigSerial.ini written in $service_dir"
grep -q "Servidor ::> Servidor Desactivado!" "$work/service.log" || fail "no stop lines at SIGTERM"
echo "system service: '$service_command' as $service_user in $service_dir answered and stopped cleanly; its lock in $runtime"

# An upgrade restarts a running service. Without a running systemd, systemctl is stood in for
# by a stub that records its calls.
if [ -d /run/systemd/system ] && systemctl is-system-running >/dev/null 2>&1; then
    systemctl start varnock-serial-server
    before_pid="$(systemctl show -p MainPID --value varnock-serial-server)"
    dpkg -i "$package" >/dev/null
    after_pid="$(systemctl show -p MainPID --value varnock-serial-server)"
    systemctl stop varnock-serial-server
    [ "$before_pid" != "$after_pid" ] && [ "$after_pid" != 0 ] || fail "the upgrade did not restart the service"
else
    made=()
    for dir in /run/systemd /run/systemd/system; do
        [ -d "$dir" ] || { mkdir "$dir"; made=("$dir" "${made[@]}"); }
    done
    mkdir -p "$work/stub"
    printf '#!/bin/sh\necho "$@" >>"%s/systemctl.calls"\n' "$work" >"$work/stub/systemctl"
    chmod +x "$work/stub/systemctl"
    PATH="$work/stub:$PATH" dpkg -i "$package" >/dev/null
    for dir in "${made[@]}"; do rmdir "$dir"; done
    grep -qx "try-restart varnock-serial-server.service" "$work/systemctl.calls" \
        || fail "the upgrade does not restart the service: $(cat "$work/systemctl.calls")"
fi
echo "upgrade: a running service is restarted"

# A purge leaves nothing behind.
service_uid="$(id -u "$service_user")"
purge
trap cleanup EXIT
system_state >"$work/state-after"
diff "$work/state-before" "$work/state-after" >"$work/state.diff" \
    || { cat "$work/state.diff" >&2; fail "the purge left the system changed"; }
left="$(find /tmp /var /run /etc -xdev -uid "$service_uid" 2>/dev/null | head -n 5)"
[ -z "$left" ] || fail "the purge left files of $service_user: $left"
echo "purge: nothing left behind"
