#!/usr/bin/env bash
# Remakes docs/screenshot.png and docs/screenshot-configuracion.png: the server's window as an
# operator sees it, taken under Xvfb with a settings file that has two serial scales, a Toledo
# indicator with a tare (a stable net weight) and a comma-separated one whose load keeps
# changing (in motion): the page "Configuración del Basculas" before the start (it is locked
# while the service runs), then the page "Servidor" with the scales' panels after a start of
# the service. The web face is off, so that a port taken on the
# machine adds no line to the picture.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
if ! command -v import >/dev/null || ! command -v xdotool >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        imagemagick xdotool fonts-dejavu-core >/dev/null
fi
cmake -S "$root" --preset default >/dev/null
cmake --build "$root/build" --target VarnockSerialServer kv-scale-simulator -- -j2 >/dev/null

. "$root/scripts/lib/background.sh"

display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
sleep 1

simulator="$root/build/tools/scale-simulator/kv-scale-simulator"
start_first_line "$work/simulator1" "$simulator" --format toledo --decimals 2 --weight 1250 \
    --tare 300 --fps 10
pty1="$first_line"
start_first_line "$work/simulator2" "$simulator" --format ascii --decimals 2 \
    --sequence 640,815,990,1160 --fps 10
pty2="$first_line"

cat >"$work/ConfigSerial.ini" <<INI
[frameConfiguracaoSerialBL1]
Port=$pty1
[frameConfiguracaoSerialBL2]
Port=$pty2
[GERAL]
PortaHost=19191
TempoLeituraCom=500
NBalanca=2
TipoLeituraOrigem_BL1=S
TipoLeituraOrigem_BL2=S
Formato_BL1=toledo
Formato_BL2=ascii
[HTTP]
Ativo=0
INI

(cd "$work" && XDG_RUNTIME_DIR="$work" exec "$root/build/app/VarnockSerialServer") >"$work/server.log" 2>&1 &
pids+=($!)
window=""
for _ in $(seq 50); do
    window="$(xdotool search --name 'Varnock Serial Server' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 1
# The configuration page: its tab is the second one at the top left.
xdotool mousemove --window "$window" 150 12 click 1
sleep 1
import -window "$window" "$root/docs/screenshot-configuracion.png"
xdotool mousemove --window "$window" 30 12 click 1
sleep 1
# Start the service with the server button (bottom right), then let a few weights arrive.
xdotool mousemove --window "$window" 455 453 click 1
sleep 4
import -window "$window" "$root/docs/screenshot.png"
echo "wrote docs/screenshot.png and docs/screenshot-configuracion.png"
