#!/usr/bin/env bash
# Sixteen scales on one server: each a scale simulator on its own pseudo-terminal sending 10
# frames a second, every other one in the SICS format and the rest in digit runs, read every
# 100 ms. Prints the server's CPU share and resident memory with 16 scales against one, and the
# push latency of a change to a stream client with 16 scales against one (bench/ws_clients).
#   BENCH_BUILD          the build with the programs (default build-bench, as bench/run.sh makes it)
#   BENCH_MANY_SECONDS   seconds of each CPU measurement (default 30)
#   BENCH_PUSH_ROUNDS    weight changes timed per push row (default 200)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$root/build-bench}"
seconds="${BENCH_MANY_SECONDS:-30}"
rounds="${BENCH_PUSH_ROUNDS:-200}"
server="$build/app/VarnockSerialServer"
simulator="$build/tools/scale-simulator/kv-scale-simulator"
bench="$build/bench"
. "$root/scripts/lib/background.sh"
. "$root/bench/lib.sh"
scales=16

start_server() { # settings: the server in its own directory, once its service is active
    local dir="$work/server.$RANDOM"
    mkdir -m 700 "$dir"
    printf '%s\n' "$1" >"$dir/ConfigSerial.ini"
    (cd "$dir" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$dir" exec "$server") \
        >"$dir/server.out" 2>&1 &
    server_pid=$!
    pids+=("$server_pid")
    wait_for "$dir/server.out" "Servidor Activado"
}
stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

# Scale n's keys and section: digit runs between '<' and '>' for odd n, SICS for even n.
scale_settings() { # n device
    if [ $(($1 % 2)) -eq 0 ]; then
        printf 'TipoLeituraOrigem_BL%s=S\nFormato_BL%s=sics\n' "$1" "$1" >>"$work/geral"
        printf '[frameConfiguracaoSerialBL%s]\nPort=%s\nBaudRate=9600\n' "$1" "$2" >>"$work/sections"
    else
        printf 'TipoLeituraOrigem_BL%s=S\n' "$1" >>"$work/geral"
        printf '[frameConfiguracaoSerialBL%s]\nPort=%s\nBaudRate=9600\nStartString=<\nStopString=>\n' \
            "$1" "$2" >>"$work/sections"
    fi
}

# The settings of scales FIRST to LAST of the simulators, scale 1 on DEVICE when given: settings
# COUNT FIRST [DEVICE] [EXTRA GERAL LINES].
settings() {
    : >"$work/geral"
    : >"$work/sections"
    [ -n "${3:-}" ] && scale_settings 1 "$3"
    for n in $(seq "$2" "$1"); do scale_settings "$n" "${devices[$n]}"; done
    printf '[HTTP]\nPorta=%s\n[GERAL]\nInicializar=1\nPortaHost=%s\nNBalanca=%s\nTempoLeituraCom=%s\n%s\n' \
        "$(free_port)" "$(free_port)" "$1" "${4:-100}" "${5:-}"
    cat "$work/geral" "$work/sections"
}

declare -a devices
for n in $(seq 1 "$scales"); do
    if [ $((n % 2)) -eq 0 ]; then
        start_first_line "$work/sim$n" "$simulator" --format sics --weight "$((1000 + n))" --fps 10
    else
        start_first_line "$work/sim$n" "$simulator" --start '<' --stop '>' \
            --weight "$((1000 + n))" --fps 10
    fi
    devices[n]="$first_line"
done

for count in 1 "$scales"; do
    start_server "$(settings "$count" 1)"
    sleep 3
    cpu="$(cpu_share_over "$server_pid" "$seconds")"
    rss[count]="$(rss_kib "$server_pid")"
    stop "$server_pid"
    if [ "$count" = 1 ]; then
        row "many/1" "server CPU % of a core" "$cpu" "" ""
    else
        row "many/$count" "server CPU % of a core" "$cpu" "<2%" "$(below "$cpu" 2)"
    fi
done
per_scale=$(((rss[scales] - rss[1]) / (scales - 1)))
row "many/rss" "KiB with 1/16 scales, per scale" "${rss[1]}/${rss[scales]} $per_scale" "" ""

# The push: scale 1 is ws_clients' own scale, read without a pause; the others keep sending.
for count in 1 "$scales"; do
    coproc PUSH { "$bench/ws_clients" push 1 "$rounds"; }
    push_pid="$PUSH_PID"
    pids+=("$push_pid")
    read -r push_pty <&"${PUSH[0]}"
    text="$(settings "$count" 2 "$push_pty" 1 TamanhoString_BL1=7)"
    start_server "$text"
    http_port="$(awk -F= '/^Porta=/ {print $2; exit}' <<<"$text")"
    echo "$http_port" >&"${PUSH[1]}"
    read -r p50 p99 max <&"${PUSH[0]}"
    eval "exec ${PUSH[1]}>&-"
    stop "$push_pid"
    stop "$server_pid"
    row "push/$count" "change to receipt p50/p99/max us" "$p50/$p99/$max" "" ""
    p99s[count]="$p99"
done
row "push/16v1" "p99 with 16 against with 1" "${p99s[scales]}/${p99s[1]}" "p99 as with one" \
    "$(awk -v a="${p99s[scales]}" -v b="${p99s[1]}" 'BEGIN {print (a <= 1.25 * b) ? "met" : "MISSED"}')"
print_table
