#!/usr/bin/env bash
# Builds the server, the scale simulator and the benchmark programs (RelWithDebInfo, in
# build-bench) and runs every benchmark against the real server program, printing one table.
#   BENCH_QUERY_SECONDS   seconds per query-load run (default 5)
#   BENCH_INGEST_SECONDS  seconds of serial flooding (default 10)
#   BENCH_IDLE_SECONDS    seconds of idle measurement (default 60)
#   BENCH_MEMORY_SECONDS  seconds of the memory run (default 60; 600 for the full run)
#   BENCH_HALF_CLOSE_TRIES  clients that half-close after "CFGB" (default 200)
#   BENCH_FLEET_SERVERS, BENCH_FLEET_SECONDS  the fleet run (bench/fleet.sh: 20 servers, 60 s)
#   BENCH_ONLY=query      only the query-load rows (server against the reference)
#   BENCH_ONLY=web        only the web rows (GET of a scale against nginx with the same bytes)
#   BENCH_ONLY=weighings  only the registered-weighing rows
#   BENCH_ONLY=formats    only the rows per scale format (ingest at 115200 baud, push latency)
#   BENCH_ONLY=detection  only the scale detection rows
#   BENCH_DETECTION_RUNS  runs of each detection row (default 3; the row shows their median)
#   BENCH_WEIGHING_SECONDS  seconds of registrations from 8 clients (default 20)
#   BENCH_WS_CLIENTS      idle WebSocket clients of the web face (default 1000)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
query_seconds="${BENCH_QUERY_SECONDS:-5}"
ingest_seconds="${BENCH_INGEST_SECONDS:-10}"
idle_seconds="${BENCH_IDLE_SECONDS:-60}"
memory_seconds="${BENCH_MEMORY_SECONDS:-60}"
half_close_tries="${BENCH_HALF_CLOSE_TRIES:-200}"
only="${BENCH_ONLY:-}"
ws_clients="${BENCH_WS_CLIENTS:-1000}"
weighing_seconds="${BENCH_WEIGHING_SECONDS:-20}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" -j2 VarnockSerialServer kv-scale-simulator weigh-query query_load reference_server \
    pty_flood bench_limpapeso bench_formats bench_recent_frames half_close fleet_subscriber \
    ws_clients status_log bench_detection kvtermiosrecorder >/dev/null

server="$build/app/VarnockSerialServer"
simulator="$build/tools/scale-simulator/kv-scale-simulator"
bench="$build/bench"
. "$root/scripts/lib/background.sh"
. "$root/bench/lib.sh"

# Starts the server in its own working directory with the given ConfigSerial.ini text and
# waits until its service is active; sets server_pid.
start_server() {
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

serial_section() { # section port start stop
    printf '[%s]\nPort=%s\nBaudRate=115200\nDataBits=8\nStopBits=1\nParity=None\nFlowControl=None\nStartString=%s\nStopString=%s\n' "$@"
}

ask() { # port command: one question, the reply bytes as printable text
    "$build/tools/weigh-query/weigh-query" --port "$1" "$2" | sed 's/^[^ ]* => //'
}

# Settings of two scales: an Ethernet scale 1 and a serial scale 2, then more GERAL keys.
two_scales() { # pty start stop tcp_port query_port interval [more GERAL lines]
    serial_section frameConfiguracaoSerialBL2 "$1" "$2" "$3"
    printf '[frameConfiguracaoSocketBl1]\nIpOrigem=127.0.0.1\nPortaOrigem=%s\n' "$4"
    printf '[GERAL]\nInicializar=1\nPortaHost=%s\nNBalanca=2\nTempoLeituraCom=%s\n' "$5" "$6"
    printf 'TipoLeituraOrigem_BL1=E\nTipoLeituraOrigem_BL2=S\n%s\n' "${7:-}"
}

# Registered weighings: 8 clients registering the stable weight of an Ethernet scale as fast as
# they are answered (each answer comes after its record is signed and on disk; the clients' rate
# limit is lifted, as it would refuse nearly all of them), the check of the chain and of every
# signature, then the database's size
# per 100,000 records once the server has ended and folded its write-ahead log into the file.
bench_weighings() {
    local tcp_port port http_port dir count bytes
    start_first_line "$work/sim-weighings" "$simulator" --tcp-port 0 --weight 1250 --fps 20
    tcp_port="$first_line"
    port="$(free_port)"
    http_port="$(free_port)"
    start_server "[frameConfiguracaoSocketBl1]
IpOrigem=127.0.0.1
PortaOrigem=$tcp_port
[HTTP]
Porta=$http_port
[GERAL]
Inicializar=1
PortaHost=$port
NBalanca=1
TempoLeituraCom=100
PassaZero=0
TipoLeituraOrigem_BL1=E
TipoLeituraOrigem_BL2=N
[REGISTRO]
RajadaRegistros=1000000
RegistrosPorMinuto=100000000"
    dir="$(readlink "/proc/$server_pid/cwd")"
    for _ in $(seq 100); do [ "$(ask "$port" PSB1)" = "S1250" ] && break; sleep 0.1; done
    read -r _ rps p50 p99 max <<<"$("$bench/query_load" --http-post /api/v1/scales/1/weighings \
        127.0.0.1 "$http_port" 8 "$weighing_seconds")"
    stop "$server_pid"
    count="$(sqlite3 "$dir/pesagens.sqlite" 'SELECT count(*) FROM pesagens')"
    bytes="$(stat -c %s "$dir/pesagens.sqlite")"
    row "weighings/8" "registrations/s, p50/p99/max us" "$rps $p50/$p99/$max" ">=200/s p99<20000us" \
        "$(awk -v r="$rps" -v p="$p99" 'BEGIN {print (r >= 200 && p < 20000) ? "met" : "MISSED"}')"
    row "weighings/8" "records stored, chain" "$count $("$server" --verify-weighings "$dir/pesagens.sqlite")" "" ""
    row "weighings/8" "MB per 100,000 records" \
        "$(awk -v b="$bytes" -v c="$count" 'BEGIN {printf "%.1f", b / c * 100000 / 1e6}')" "" ""
}
if [ "$only" = weighings ]; then bench_weighings; print_table; exit; fi

# Scale formats, digit runs as the reference: a serial scale sending stable frames of its
# format at the rate of a 115200-baud line (a scale that is asked streams its answer), then
# the push latency from the first frame of a new weight on the line to each of 100 stream
# clients (a continuous scale streams at the line's rate, a scale that is asked answers each
# request).
bench_scale_formats() {
    local format settings offered written seconds fps cpu answer ticks_before p50 p99 max
    local flood_pid push_pid interval
    for format in digits toledo sics sma nci ascii; do
        settings="Formato_BL1=$format"
        [ "$format" = digits ] && settings="Formato_BL1="
        coproc FLOOD { "$bench/pty_flood" line "$ingest_seconds" "$format"; }
        flood_pid="$FLOOD_PID"
        pids+=("$flood_pid")
        read -r flood_pty <&"${FLOOD[0]}"
        port="$(free_port)"
        start_server "$(serial_section frameConfiguracaoSerialBL1 "$flood_pty" '<' '>')
[GERAL]
Inicializar=1
PortaHost=$port
NBalanca=1
TempoLeituraCom=100
PassaZero=0
TipoLeituraOrigem_BL1=S
TipoLeituraOrigem_BL2=N
$settings"
        sleep 1
        ticks_before="$(cpu_ticks "$server_pid")"
        echo go >&"${FLOOD[1]}"
        sleep "$(awk -v s="$ingest_seconds" 'BEGIN {print s / 2}')"
        answer="$(ask "$port" PSB1)"
        read -r offered written seconds <&"${FLOOD[0]}"
        cpu="$(cpu_share "$ticks_before" "$(cpu_ticks "$server_pid")" "$seconds" 1)"
        eval "exec ${FLOOD[1]}>&-"
        stop "$flood_pid"
        stop "$server_pid"
        fps="$(awk -v w="$written" -v s="$seconds" 'BEGIN {printf "%.0f", w / s}')"
        row "ingest/$format" "frames/s, delivered, CPU %, PSB1" "$fps $written/$offered $cpu $answer" \
            "<10% of a core" "$(awk -v o="$offered" -v w="$written" -v c="$cpu" \
                'BEGIN {print (w == o && c < 10) ? "met" : "MISSED"}')"

        coproc PUSH { "$bench/ws_clients" push 100 200 "$format"; }
        push_pid="$PUSH_PID"
        pids+=("$push_pid")
        read -r push_pty <&"${PUSH[0]}"
        port="$(free_port)"
        http_port="$(free_port)"
        # A streaming scale is read without a pause (each cycle waits for its frames); digit
        # runs wait for a frame's length, and an asked scale for its answer, 1 ms apart.
        interval=1
        case "$format" in
            digits) settings="TamanhoString_BL1=7" ;;
            toledo | ascii) interval=0 ;;
        esac
        start_server "$(serial_section frameConfiguracaoSerialBL1 "$push_pty" '<' '>')
[HTTP]
Porta=$http_port
[GERAL]
Inicializar=1
PortaHost=$port
NBalanca=1
TempoLeituraCom=$interval
PassaZero=0
TipoLeituraOrigem_BL1=S
TipoLeituraOrigem_BL2=N
$settings"
        echo "$http_port" >&"${PUSH[1]}"
        read -r p50 p99 max <&"${PUSH[0]}"
        eval "exec ${PUSH[1]}>&-"
        stop "$push_pid"
        stop "$server_pid"
        row "push/$format" "frame to receipt p50/p99/max us" "$p50/$p99/$max" "p99<2000us" \
            "$(below "$p99" 2000)"
    done
}
if [ "$only" = formats ]; then bench_scale_formats; print_table; exit; fi
# Scale detection: seconds to the right answer of --detect over pseudo-terminal scales on a line
# that garbles like a real one (median of the runs per scale, then over the table).
bench_detection() {
    local label seconds
    while IFS='|' read -r label seconds; do
        case "$label" in
        continuous) row "detect" "continuous scales, median s" "$seconds" "<10 s" "$(below "$seconds" 10)" ;;
        request) row "detect" "request scales, median s" "$seconds" "<20 s" "$(below "$seconds" 20)" ;;
        wrong) row "detect" "wrong or missed runs" "$seconds" "0" "$(below "$seconds" 1)" ;;
        *) row "detect" "$label, s" "$seconds" "" "" ;;
        esac
    done < <("$bench/bench_detection" "$server" "$build/tests/support/libkvtermiosrecorder.so" \
        "${BENCH_DETECTION_RUNS:-3}")
}
if [ "$only" = detection ]; then bench_detection; print_table; exit; fi

# The web face's GET of a scale against nginx (nginx-light, one worker, keep-alive) serving the
# same bytes as a static file, 32 keep-alive clients, measured in turn A B A B in one run so
# that both meet the same machine. Needs the server of the query rows still running.
bench_web_against_nginx() {
    dpkg-query -W -f='${Status}' nginx-light 2>/dev/null | grep -q "install ok installed" \
        || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            nginx-light >/dev/null
    local dir="$work/nginx" nginx_port
    nginx_port="$(free_port)"
    mkdir -p "$dir/api/v1/scales"
    curl -s "http://127.0.0.1:$http_port/api/v1/scales/1" >"$dir/api/v1/scales/1"
    cat >"$dir/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    keepalive_requests 1000000;
    server {
        listen 127.0.0.1:$nginx_port;
        root $dir;
        location / { default_type application/json; }
    }
}
CONF
    /usr/sbin/nginx -c "$dir/nginx.conf" -p "$dir" 2>>"$dir/error.log" &
    local nginx_pid=$!
    pids+=("$nginx_pid")
    sleep 0.5
    # The worker answers; the process started is its master. CPU per request, unlike the rate,
    # hardly depends on what else the machine runs.
    local nginx_worker
    nginx_worker="$(pgrep -P "$nginx_pid" | head -1)"
    local turn server_runs=() nginx_runs=() server_cpu=() nginx_cpu=() before
    for turn in 1 2; do
        before="$(cpu_ticks "$server_pid")"
        server_runs+=("$("$bench/query_load" --http /api/v1/scales/1 127.0.0.1 "$http_port" 32 "$query_seconds")")
        server_cpu+=("$(($(cpu_ticks "$server_pid") - before))")
        before="$(cpu_ticks "$nginx_worker")"
        nginx_runs+=("$("$bench/query_load" --http /api/v1/scales/1 127.0.0.1 "$nginx_port" 32 "$query_seconds")")
        nginx_cpu+=("$(($(cpu_ticks "$nginx_worker") - before))")
    done
    stop "$nginx_pid"
    local rps p50 p99 max nrps np50 np99 nmax ratio p99ratio
    # Microseconds of CPU per request: per_request TICKS RPS.
    per_request() {
        awk -v t="$1" -v hz="$hz" -v r="$2" -v s="$query_seconds" \
            'BEGIN {printf "%.1f", t / hz * 1e6 / (r > 0 ? r * s : 1)}'
    }
    for turn in 0 1; do
        read -r _ rps p50 p99 max <<<"${server_runs[$turn]}"
        read -r _ nrps np50 np99 nmax <<<"${nginx_runs[$turn]}"
        ratio="$(awk -v a="$rps" -v b="$nrps" 'BEGIN {printf "%.2f", a / b}')"
        p99ratio="$(awk -v a="$p99" -v b="$np99" 'BEGIN {printf "%.2f", a / (b > 0 ? b : 1)}')"
        row "web/nginx" "server rps p50/p99/max us" "$rps $p50/$p99/$max" "" ""
        row "web/nginx" "nginx rps p50/p99/max us" "$nrps $np50/$np99/$nmax" "" ""
        row "web/nginx" "ratio rps, ratio p99" "$ratio $p99ratio" "rps>=0.9x" \
            "$(awk -v r="$ratio" 'BEGIN {print (r >= 0.9) ? "met" : "MISSED"}')"
        row "web/nginx" "CPU us per request server/nginx" \
            "$(per_request "${server_cpu[$turn]}" "$rps")/$(per_request "${nginx_cpu[$turn]}" "$nrps")" "" ""
    done
}

# 1. Query load: the real server with one scale streaming, then the reference with its reply.
#    The web face's GET of the same scale is measured on the same server in the same run.
start_first_line "$work/sim1" "$simulator" --start ST,GS,+ --stop kg --weight 1250 --fps 20
pty="$first_line"
port="$(free_port)"
http_port="$(free_port)"
start_server "$(serial_section frameConfiguracaoSerialBL1 "$pty" ST kg)
[HTTP]
Porta=$http_port
[GERAL]
Inicializar=1
PortaHost=$port
NBalanca=1
TempoLeituraCom=500
PassaZero=0
TipoLeituraOrigem_BL1=S
TipoLeituraOrigem_BL2=N"
for _ in $(seq 100); do [ "$(ask "$port" PSB1)" = "S1250" ] && break; sleep 0.1; done
reply="$(ask "$port" PSB1)"
declare -A real
for clients in 1 8 32 128; do
    real[$clients]="$("$bench/query_load" 127.0.0.1 "$port" "$clients" "$query_seconds")"
done
web_load="$("$bench/query_load" --http /api/v1/scales/1 127.0.0.1 "$http_port" 32 "$query_seconds")"
if [ "$only" = web ]; then bench_web_against_nginx; print_table; exit; fi
stop "$server_pid"
ref_port="$(free_port)"
"$bench/reference_server" "$ref_port" "$reply" &
ref_pid=$!
pids+=("$ref_pid")
sleep 0.3
for clients in 1 8 32 128; do
    read -r _ rps p50 p99 max <<<"${real[$clients]}"
    read -r _ rrps rp50 rp99 rmax <<<"$("$bench/query_load" 127.0.0.1 "$ref_port" "$clients" "$query_seconds")"
    ratio="$(awk -v a="$rps" -v b="$rrps" 'BEGIN {printf "%.2f", a / b}')"
    p99ratio="$(awk -v a="$p99" -v b="$rp99" 'BEGIN {printf "%.2f", a / (b > 0 ? b : 1)}')"
    goal=""; met=""
    if [ "$clients" = 32 ]; then
        goal="rps>=0.9x p99<=1.5x"
        met="$(awk -v r="$ratio" -v p="$p99ratio" 'BEGIN {print (r >= 0.9 && p <= 1.5) ? "met" : "MISSED"}')"
    fi
    row "query/$clients" "server rps p50/p99/max us" "$rps $p50/$p99/$max" "" ""
    row "query/$clients" "reference rps p50/p99/max us" "$rrps $rp50/$rp99/$rmax" "" ""
    row "query/$clients" "ratio rps, ratio p99" "$ratio $p99ratio" "$goal" "$met"
done
stop "$ref_pid"
if [ "$only" = query ]; then print_table; exit; fi

read -r _ wrps wp50 wp99 wmax <<<"$web_load"
read -r _ prps _ <<<"${real[32]}"
ratio="$(awk -v a="$wrps" -v b="$prps" 'BEGIN {printf "%.2f", a / b}')"
row "web/32" "GET rps p50/p99/max us" "$wrps $wp50/$wp99/$wmax" "" ""
row "web/32" "ratio to PSB1 rps (32 clients)" "$ratio" ">=0.25x" \
    "$(awk -v r="$ratio" 'BEGIN {print (r >= 0.25) ? "met" : "MISSED"}')"

# 2. Serial ingest: 10-byte frames at 115200 baud (1152 frames/s), then as fast as possible.
for rate in 1152 max; do
    coproc FLOOD { "$bench/pty_flood" "$rate" "$ingest_seconds"; }
    pids+=("$FLOOD_PID")
    read -r flood_pty <&"${FLOOD[0]}"
    port="$(free_port)"
    start_server "$(serial_section frameConfiguracaoSerialBL1 "$flood_pty" '<' '>')
[GERAL]
Inicializar=1
PortaHost=$port
NBalanca=1
TempoLeituraCom=100
PassaZero=0
TipoLeituraOrigem_BL1=S
TipoLeituraOrigem_BL2=N"
    sleep 1
    rss_before="$(rss_kib "$server_pid")"
    ticks_before="$(cpu_ticks "$server_pid")"
    echo go >&"${FLOOD[1]}"
    # Asked while the frames flow: a reading cycle without frames gives the weight 0.
    sleep "$(awk -v s="$ingest_seconds" 'BEGIN {print s / 2}')"
    answer="$(ask "$port" PSB1)"
    read -r offered written seconds <&"${FLOOD[0]}"
    ticks_after="$(cpu_ticks "$server_pid")"
    rss_after="$(rss_kib "$server_pid")"
    eval "exec ${FLOOD[1]}>&-"
    stop "$FLOOD_PID"
    stop "$server_pid"
    fps="$(awk -v w="$written" -v s="$seconds" 'BEGIN {printf "%.0f", w / s}')"
    cpu="$(cpu_share "$ticks_before" "$ticks_after" "$seconds" 1)"
    if [ "$rate" = 1152 ]; then
        met="$(awk -v o="$offered" -v w="$written" -v c="$cpu" 'BEGIN {print (w == o && c < 10) ? "met" : "MISSED"}')"
        row "ingest/1152" "frames offered/delivered" "$offered/$written" "all delivered" ""
        row "ingest/1152" "frames/s, server CPU %" "$fps $cpu" "<10% of a core" "$met"
        row "ingest/1152" "RSS KiB before/after, PSB1" "$rss_before/$rss_after $answer" \
            "no growth" "$( [ $((rss_after - rss_before)) -lt 1024 ] && echo met || echo MISSED)"
    else
        row "ingest/max" "frames/s, server CPU %" "$fps $cpu" "(overload)" ""
        row "ingest/max" "RSS KiB before/after, PSB1" "$rss_before/$rss_after $answer" \
            "(overload, no goal)" ""
    fi
done

# 3. Idle: an idle Ethernet link on scale 1 and a silent serial line on scale 2, no clients,
# with the default pause between cycles and then with none.
coproc SILENT { "$bench/pty_flood" 0 0; }
pids+=("$SILENT_PID")
read -r silent_pty <&"${SILENT[0]}"
echo go >&"${SILENT[1]}"
start_first_line "$work/sim-idle" "$simulator" --tcp-port 0 --fps 0.001
tcp_port="$first_line"
port="$(free_port)"
start_server "$(two_scales "$silent_pty" '<' '>' "$tcp_port" "$port" 1000)"
sleep 2
cpu="$(cpu_share_over "$server_pid" "$idle_seconds")"
stop "$server_pid"
eval "exec ${SILENT[1]}>&-"
stop "$SILENT_PID"
row "idle/${idle_seconds}s" "server CPU % of a core" "$cpu" "<1%" "$(below "$cpu" 1)"

# 3b. The same silent scales read without a pause between cycles (TempoLeituraCom=0): each
# cycle waits for data up to its cap instead of spinning through default readings.
port="$(free_port)"
start_server "$(two_scales "$silent_pty" '<' '>' "$tcp_port" "$port" 0)"
sleep 2
cpu="$(cpu_share_over "$server_pid" "$idle_seconds")"
stop "$server_pid"
row "idle0/${idle_seconds}s" "interval 0: server CPU % of a core" "$cpu" "<2%" "$(below "$cpu" 2)"

# 3c. A lost link tried again every second for as long as it stays down: scale 1's Ethernet
# peer refuses every try. The steady pace that brings a link back soon must cost nothing.
port="$(free_port)"
start_server "$(two_scales "$silent_pty" '<' '>' "$(free_port)" "$port" 1000 TempoReconexao=1)"
sleep 2
cpu="$(cpu_share_over "$server_pid" "$idle_seconds")"
stop "$server_pid"
row "retry/${idle_seconds}s" "link down, a try a second: CPU %" "$cpu" "<1%" "$(below "$cpu" 1)"

# 4. Stabiliser.
while read -r name time unit _; do
    row "stabiliser" "$name" "$time $unit" "" ""
done < <("$bench/bench_limpapeso" --benchmark_min_time=0.5 2>/dev/null | grep '^BM_')

# 4b. Scale formats: frames cut and decoded per second, per format.
while read -r name _ _ _ _ _ _ items _; do
    row "formats" "$name" "${items#items_per_second=} frames/s" "" ""
done < <("$bench/bench_formats" --benchmark_min_time=0.5 2>/dev/null | grep '^Decode/')

# 4c. The record of the newest frames: one frame recorded, one full record read (50 frames
#     decoded), in nanoseconds.
while read -r name time _; do
    row "frames" "$name ns" "$time" "" ""
done < <("$bench/bench_recent_frames" --benchmark_min_time=0.5 2>/dev/null | grep -E '^(Registra|LeRegistroCheio)/')

# 4d. Status log: a million lines into the window's log (offscreen); resident memory once the
#     log is full, at the end, and the growth between.
read -r log_warm log_end log_us < <(QT_QPA_PLATFORM=offscreen "$bench/status_log" 1000000)
row "statuslog/1M" "RSS KiB warm/end, us per line" "$log_warm/$log_end $log_us" "" ""
row "statuslog/1M" "growth after warm-up KiB" "$((log_end - log_warm))" "<1024" \
    "$(below "$((log_end - log_warm))" 1024)"

# 5. Memory: two streaming scales and 8 clients polling 50 times a second.
start_first_line "$work/sim-mem1" "$simulator" --start ST,GS,+ --stop kg --sequence 1250,2480,0 --repeat 40 --fps 20
pty="$first_line"
start_first_line "$work/sim-mem2" "$simulator" --tcp-port 0 --sequence 30500,30520,0 --repeat 40 --fps 20
tcp_port="$first_line"
port="$(free_port)"
start_server "$(two_scales "$pty" ST kg "$tcp_port" "$port" 500 'PassaZero=1')"
rss_start="$(rss_kib "$server_pid")"
warmup=10
"$bench/query_load" 127.0.0.1 "$port" 8 "$((memory_seconds + warmup))" 50 >"$work/mem-load" &
load_pid=$!
sleep "$warmup"
rss_warm="$(rss_kib "$server_pid")"
wait "$load_pid"
rss_end="$(rss_kib "$server_pid")"
stop "$server_pid"
row "memory/${memory_seconds}s" "RSS KiB start/warm/end" "$rss_start/$rss_warm/$rss_end" "" ""
row "memory/${memory_seconds}s" "growth after warm-up KiB" "$((rss_end - rss_warm))" "<1024" \
    "$( [ $((rss_end - rss_warm)) -lt 1024 ] && echo met || echo MISSED)"
row "memory/${memory_seconds}s" "polling clients rps p50/p99 us" "$(awk '{print $2, $3 "/" $4}' "$work/mem-load")" "" ""

# 6. Half-close: clients that send "CFGB" and shut down their sending side at once.
port="$(free_port)"
start_server "[GERAL]
Inicializar=1
PortaHost=$port
NBalanca=1
TipoLeituraOrigem_BL1=N
TipoLeituraOrigem_BL2=N"
read -r answered tries <<<"$("$bench/half_close" 127.0.0.1 "$port" "$half_close_tries" CFGB 1)"
stop "$server_pid"
row "half-close" "CFGB replies received/tries" "$answered/$tries" "all received" \
    "$( [ "$answered" = "$tries" ] && echo met || echo MISSED)"
# 7. Push: a weight change written by a serial scale to the receipt by each of 100 stream
#    clients. The reader waits for each frame (a substring length makes it wait for data) and
#    sleeps 1 ms between readings, so the frame is read as soon as it arrives.
coproc PUSH { "$bench/ws_clients" push 100 200; }
pids+=("$PUSH_PID")
read -r push_pty <&"${PUSH[0]}"
port="$(free_port)"
http_port="$(free_port)"
start_server "$(serial_section frameConfiguracaoSerialBL1 "$push_pty" '<' '>')
[HTTP]
Porta=$http_port
[GERAL]
Inicializar=1
PortaHost=$port
NBalanca=1
TempoLeituraCom=1
TamanhoString_BL1=7
PassaZero=0
TipoLeituraOrigem_BL1=S
TipoLeituraOrigem_BL2=N"
echo "$http_port" >&"${PUSH[1]}"
read -r push_p50 push_p99 push_max <&"${PUSH[0]}"
eval "exec ${PUSH[1]}>&-"
stop "$PUSH_PID"
stop "$server_pid"
row "push/100" "frame to receipt p50/p99/max us" "$push_p50/$push_p99/$push_max" "p99<2000us" \
    "$(below "$push_p99" 2000)"

# 7b. Ingest and push per scale format.
bench_scale_formats

# 8. Idle stream clients: the idle setting of 3. with the web face, then many clients that
#    only listen.
coproc SILENT2 { "$bench/pty_flood" 0 0; }
pids+=("$SILENT2_PID")
read -r silent_pty <&"${SILENT2[0]}"
echo go >&"${SILENT2[1]}"
port="$(free_port)"
http_port="$(free_port)"
start_first_line "$work/sim-idle2" "$simulator" --tcp-port 0 --fps 0.001
tcp_port="$first_line"
start_server "$(two_scales "$silent_pty" '<' '>' "$tcp_port" "$port" 1000)
[HTTP]
Porta=$http_port"
sleep 2
rss_before="$(rss_kib "$server_pid")"
coproc IDLEWS { "$bench/ws_clients" idle "$http_port" "$ws_clients"; }
pids+=("$IDLEWS_PID")
read -r _ <&"${IDLEWS[0]}"
sleep 2
rss_after="$(rss_kib "$server_pid")"
cpu="$(cpu_share_over "$server_pid" "$idle_seconds")"
eval "exec ${IDLEWS[1]}>&-"
stop "$IDLEWS_PID"
stop "$server_pid"
eval "exec ${SILENT2[1]}>&-"
stop "$SILENT2_PID"
added_mib="$(awk -v a="$rss_after" -v b="$rss_before" 'BEGIN {printf "%.1f", (a - b) / 1024}')"
row "ws-idle/$ws_clients" "RSS KiB before/after, added MiB" "$rss_before/$rss_after $added_mib" "<50 MB" \
    "$(below "$(awk -v m="$added_mib" 'BEGIN {print m * 1.048576}')" 50)"
row "ws-idle/$ws_clients" "server CPU % of a core" "$cpu" "<1%" "$(below "$cpu" 1)"


# 9. Registered weighings.
bench_weighings

# 10. Scale detection.
bench_detection

# 11. Fleet: many desks publishing to one MQTT broker, rows from bench/fleet.sh.
while IFS= read -r line; do rows+=("$line"); done < <(BENCH_BUILT=1 "$root/bench/fleet.sh" | tail -n +2)


print_table
