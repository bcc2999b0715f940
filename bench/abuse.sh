#!/usr/bin/env bash
# The web face under the attacks of its robustness review, one at a time against the server
# program (built in build/ with the default preset): for each, the server's resident memory
# before and at the end, its CPU share during the attack, and the query protocol's p99 during
# the attack beside its p99 on the quiet server, and the slowest answer to a client of another
# address during it. The attackers are bench/abuse_clients.py. The server holds 100,000
# registered weighings and is linked to a mosquitto broker of its own that it takes commands
# from.
#   ABUSE_SECONDS   seconds per attack (default 20)
#   ABUSE_CLIENTS   connections of the idle and slow attacks (default 1000)
#   ABUSE_ATTACKS   the attacks to run, by name (default: all of them)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
seconds="${ABUSE_SECONDS:-20}"
clients="${ABUSE_CLIENTS:-1000}"
cmake --build "$build" --target VarnockSerialServer query_load seed_weighings -- -j2 >/dev/null
. "$root/scripts/lib/background.sh"
. "$root/bench/lib.sh"

query_port="$(free_port)"
web_port="$(free_port)"
broker_port="$(free_port)"
dir="$work/server"
mkdir -m 700 "$dir"
printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "$broker_port" >"$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.out" 2>&1 &
pids+=("$!")
"$build/bench/seed_weighings" "$dir/pesagens.sqlite" 100000
printf '[GERAL]\nInicializar=1\nPortaHost=%s\nComandosBalanca=1\n[HTTP]\nPorta=%s\n' "$query_port" "$web_port" \
    >"$dir/ConfigSerial.ini"
printf '[MQTT]\nAtivo=1\nServidor=127.0.0.1\nPorta=%s\nTopico=bench\nAceitarComandos=1\n' \
    "$broker_port" >>"$dir/ConfigSerial.ini"
(cd "$dir" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$dir" exec "$build/app/VarnockSerialServer" \
    --headless) >"$dir/server.out" 2>&1 &
server_pid=$!
pids+=("$server_pid")
wait_for "$dir/server.out" "Servidor Activado"

# The query protocol's p99 in microseconds over SECONDS: one client asking 100 times a second.
query_p99() { "$build/bench/query_load" 127.0.0.1 "$query_port" 1 "$1" 100 | awk '{print $4}'; }

quiet="$(query_p99 "$seconds")"
row quiet "query p99 us" "$quiet" "" ""
wait_for "$dir/server.out" "Aceptando comandos"
# What each attack is told besides its mode and the seconds: its port, then its count or topic.
target() {
    case "$1" in
    csv-unread) echo "$web_port 20" ;;
    pipelining) echo "$web_port 200" ;;
    command-flood) echo "$web_port 8" ;;
    mqtt-flood) echo "$broker_port bench/scale/1/zero" ;;
    *) echo "$web_port $clients" ;;
    esac
}
attacks="${ABUSE_ATTACKS:-ping-flood idle-http idle-streams slow-heads tls-hello reset-flood conn-flood csv-unread verify pipelining command-flood mqtt-flood}"
for attack in $attacks; do
    rss_before="$(rss_kib "$server_pid")"
    ticks_before="$(cpu_ticks "$server_pid")"
    read -r port extra <<<"$(target "$attack")"
    python3 "$root/bench/abuse_clients.py" "$attack" "$port" "$seconds" "$extra" &
    attacker=$!
    pids+=("$attacker")
    sleep 2
    python3 "$root/bench/abuse_clients.py" other-address "$web_port" $((seconds - 4)) \
        >"$work/other.out" &
    other=$!
    pids+=("$other")
    p99="$(query_p99 $((seconds - 4)))"
    wait "$other" || true
    wait "$attacker" || true
    cpu="$(cpu_share "$ticks_before" "$(cpu_ticks "$server_pid")" "$seconds" 1)"
    rss_after="$(rss_kib "$server_pid")"
    row "$attack" "RSS KiB before/after, CPU %" "$rss_before/$rss_after $cpu" "" ""
    row "$attack" "query p99 us (quiet $quiet)" "$p99" "" ""
    row "$attack" "other address slowest ms" "$(cat "$work/other.out")" "" ""
    sleep 3
done
kill -0 "$server_pid" || { echo "the server ended" >&2; exit 1; }
print_table
