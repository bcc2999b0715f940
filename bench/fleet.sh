#!/usr/bin/env bash
# The fleet benchmark: N headless servers, each in its own working and runtime directory with
# a simulated serial scale changing weight, publish to one mosquitto; one subscriber records
# every scale object. Prints the rows of bench/run.sh's table (with its header line):
#   updates lost        weight changes the servers saw after connecting, minus those that
#                       reached the subscriber (goal 0)
#   latency p50/p99/max from the object's stableAt (the server's stable step) to its arrival
#                       at the subscriber, in ms (goal p99 < 20 ms)
#   CPU                 the broker's and each server's share of one core over the measurement
#   BENCH_FLEET_SERVERS  servers (default 20)
#   BENCH_FLEET_SECONDS  seconds of measurement (default 60)
#   BENCH_BUILD_DIR      the RelWithDebInfo build to use (default build-bench)
#   BENCH_BUILT=1        its programs are already built (bench/run.sh built them)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
count="${BENCH_FLEET_SERVERS:-20}"
seconds="${BENCH_FLEET_SECONDS:-60}"

if [ "${BENCH_BUILT:-0}" != 1 ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    ninja -C "$build" -j2 VarnockSerialServer kv-scale-simulator fleet_subscriber >/dev/null
fi
server="$build/app/VarnockSerialServer"
simulator="$build/tools/scale-simulator/kv-scale-simulator"
subscriber="$build/bench/fleet_subscriber"
. "$root/scripts/lib/background.sh"
. "$root/bench/lib.sh"

# The broker.
broker_port="$(free_port)"
{
    echo "listener $broker_port 127.0.0.1"
    echo "allow_anonymous true"
    echo "user $(id -un)"
} >"$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.out" 2>&1 &
broker_pid=$!
pids+=("$broker_pid")
for _ in $(seq 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$broker_port") 2>/dev/null && break
    sleep 0.05
done

# The central subscriber, subscribed before any server publishes.
"$subscriber" 127.0.0.1 "$broker_port" 'fleet/+/scale/1' >"$work/subscriber.out" 2>&1 &
subscriber_pid=$!
pids+=("$subscriber_pid")
wait_for "$work/subscriber.out" subscribed

# The desks: a scale stepping through four weights, 0.3 s each, read every 100 ms.
server_pids=()
for i in $(seq "$count"); do
    start_first_line "$work/sim$i" "$simulator" --start ST,GS,+ --stop kg \
        --sequence "$((1000 + i)),$((2000 + i)),$((3000 + i)),$((4000 + i))" --repeat 15 --fps 50
    dir="$work/desk$i"
    mkdir -m 700 "$dir"
    cat >"$dir/ConfigSerial.ini" <<EOF
[frameConfiguracaoSerialBL1]
Port=$first_line
BaudRate=115200
StartString=ST
StopString=kg
[GERAL]
PortaHost=$(free_port)
TempoLeituraCom=100
VisualizarLeituras=1
TipoLeituraOrigem_BL1=S
[MQTT]
Ativo=1
Servidor=127.0.0.1
Porta=$broker_port
ClienteId=desk$i
Topico=fleet/desk$i
EOF
    (cd "$dir" && XDG_RUNTIME_DIR="$dir" exec "$server" --headless) >"$dir/server.out" 2>&1 &
    server_pids+=($!)
    pids+=($!)
done
for i in $(seq "$count"); do
    wait_for "$work/desk$i/server.out" "MQTT ::> Conectado al broker"
done

# The measurement.
declare -A before
for pid in "$broker_pid" "${server_pids[@]}"; do before[$pid]="$(cpu_ticks "$pid")"; done
sleep "$seconds"
declare -A share
for pid in "$broker_pid" "${server_pids[@]}"; do
    share[$pid]="$(cpu_share "${before[$pid]}" "$(cpu_ticks "$pid")" "$seconds")"
done

# A clean end of every server, then the subscriber's figures.
for pid in "${server_pids[@]}"; do kill "$pid"; done
for pid in "${server_pids[@]}"; do wait "$pid" || true; done
sleep 1
kill "$subscriber_pid"
wait "$subscriber_pid" || true

# Weight changes each server made after its broker link was up, from its "Bascula1 <weight>"
# lines (the weight before the link counts as the starting point).
seen=0
lost=0
for i in $(seq "$count"); do
    made="$(awk '/MQTT ::> Conectado al broker/ {on = 1; next}
                 / Bascula1 / {w = $NF; if (on && w != last) n++; last = w}
                 END {print n + 0}' "$work/desk$i/server.out")"
    got="$(awk -v t="fleet/desk$i/scale/1" '$1 == "topic" && $2 == t {print $6}' "$work/subscriber.out")"
    got="${got:-0}"
    seen=$((seen + made))
    [ "$made" -gt "$got" ] && lost=$((lost + made - got))
done
read -r _ samples p50 p99 max < <(grep '^latency' "$work/subscriber.out")
servers_cpu="$(for i in $(seq "$count"); do echo "${share[${server_pids[$((i - 1))]}]}"; done \
    | awk '{s += $1; if ($1 > m) m = $1} END {printf "%.2f/%.2f", s / NR, m}')"

row "fleet/$count" "weight changes made, updates lost" "$seen $lost" "0 lost" \
    "$([ "$lost" -eq 0 ] && echo met || echo MISSED)"
row "fleet/$count" "latency ms p50/p99/max ($samples)" "$p50/$p99/$max" "p99 < 20 ms" \
    "$(below "$p99" 20)"
row "fleet/$count" "broker CPU % of a core" "${share[$broker_pid]}" "" ""
row "fleet/$count" "server CPU % mean/max" "$servers_cpu" "" ""

print_table
