#!/usr/bin/env bash
# Demo: two simulated scales (one serial on a pseudo-terminal sending digit runs, one Ethernet
# over loopback in the comma-separated indicator format "ST,GS,+030500kg"), the
# server reading both from a temporary working directory, and the answers to "PSB1", "PSB2" and
# "CFGB" as the simulated weights change. Everything it starts is ended when it ends.
#   DEMO_SECONDS  how long to show the answers (default 40)
#   DEMO_PORT     the server's query port (default 9191)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${DEMO_SECONDS:-40}"
port="${DEMO_PORT:-9191}"

"$root/scripts/install-deps.sh"
cmake -S "$root" --preset default >/dev/null
cmake --build "$root/build" --target VarnockSerialServer kv-scale-simulator weigh-query -- -j2 >/dev/null

server="$root/build/app/VarnockSerialServer"
simulator="$root/build/tools/scale-simulator/kv-scale-simulator"
query="$root/build/tools/weigh-query/weigh-query"

. "$root/scripts/lib/background.sh"

# Frames of the serial scale look like "ST,GS,+001250kg". The server cuts them at the start
# string "ST" and the stop string "kg"; the ",GS,+" left in each packet keeps the weights of
# consecutive packets apart.
start_first_line "$work/serial-scale" "$simulator" --start ST,GS,+ --stop kg \
    --sequence 1250,1250,1250,2480,2480,0 --repeat 40 --fps 20
pty="$first_line"
# The Ethernet scale speaks an indicator's own format (Formato_BL2=ascii): the server takes its
# stability, gross or net and unit from each frame.
start_first_line "$work/ethernet-scale" "$simulator" --tcp-port 0 --format ascii \
    --sequence 30500,30520,30540,0 --repeat 40 --fps 20
tcp_port="$first_line"
echo "Serial scale on $pty, Ethernet scale (format ascii) on 127.0.0.1:$tcp_port"

cat >"$work/ConfigSerial.ini" <<INI
[frameConfiguracaoSerialBL1]
Port=$pty
BaudRate=9600
DataBits=8
StopBits=1
Parity=None
FlowControl=None
StartString=ST
StopString=kg
[frameConfiguracaoSocketBl2]
IpOrigem=127.0.0.1
PortaOrigem=$tcp_port
[GERAL]
Inicializar=1
PortaHost=$port
TempoLeituraCom=500
NBalanca=2
VisualizarLeituras=0
UtilizaTolerancia=0
PassaZero=1
TipoLeituraOrigem_BL1=S
TipoLeituraOrigem_BL2=E
Formato_BL2=ascii
INI
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi
(cd "$work" && exec "$server") >"$work/server.log" 2>&1 &
pids+=($!)
sleep 2
echo "--- server status log ---"
cat "$work/server.log"
echo "--- answers (every second, for $seconds s) ---"
for _ in $(seq "$seconds"); do
    "$query" --port "$port" PSB1 PSB2 CFGB | paste -sd' ' || true
    sleep 1
done
