#!/usr/bin/env bash
# Remakes docs/live-page.png: the live weight page in headless Chromium, served by the server in
# service mode with two simulated scales (serial and Ethernet).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" --preset default >/dev/null
cmake --build "$root/build" --target VarnockSerialServer kv-scale-simulator -- -j2 >/dev/null

. "$root/scripts/lib/background.sh"
simulator="$root/build/tools/scale-simulator/kv-scale-simulator"
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

start_first_line "$work/serial" "$simulator" --start ST,GS,+ --stop kg --weight 1250 --fps 20
pty="$first_line"
start_first_line "$work/ethernet" "$simulator" --tcp-port 0 --weight 30520 --fps 20
tcp_port="$first_line"
http_port="$(free_port)"

cat >"$work/ConfigSerial.ini" <<INI
[frameConfiguracaoSerialBL1]
Port=$pty
BaudRate=9600
StartString=ST
StopString=kg
[frameConfiguracaoSocketBl2]
IpOrigem=127.0.0.1
PortaOrigem=$tcp_port
[GERAL]
PortaHost=$(free_port)
NBalanca=2
TempoLeituraCom=300
PassaZero=1
TipoLeituraOrigem_BL1=S
TipoLeituraOrigem_BL2=E
[HTTP]
Porta=$http_port
INI
(cd "$work" && XDG_RUNTIME_DIR="$work" exec "$root/build/app/VarnockSerialServer" --headless) \
    >"$work/server.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    grep -q "Web ::> Servidor HTTP escuchando" "$work/server.out" 2>/dev/null && break
    sleep 0.1
done
sleep 3
chromium --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars \
    --user-data-dir="$work/chromium" --virtual-time-budget=4000 --window-size=1100,370 \
    --screenshot="$root/docs/live-page.png" "http://127.0.0.1:$http_port/" 2>/dev/null
echo "docs/live-page.png written"
