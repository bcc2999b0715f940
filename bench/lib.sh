# Shared by the benchmark scripts: the result table and small measuring helpers.
hz="$(getconf CLK_TCK)"
rows=()
row() { rows+=("$(printf '%-12s %-34s %14s  %-18s %s' "$@")"); }
print_table() {
    printf '%-12s %-34s %14s  %-18s %s\n' benchmark figure value goal result
    printf '%s\n' "${rows[@]}"
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# Percent of one core used between two cpu_ticks readings SECONDS apart: cpu_share BEFORE AFTER
# SECONDS [DECIMALS, default 2].
cpu_share() {
    awk -v t="$(($2 - $1))" -v hz="$hz" -v s="$3" -v f="%.${4:-2}f" 'BEGIN {printf f, 100 * t / hz / s}'
}
# Percent of one core that PID uses over the next SECONDS: cpu_share_over PID SECONDS.
cpu_share_over() {
    local before
    before="$(cpu_ticks "$1")"
    sleep "$2"
    cpu_share "$before" "$(cpu_ticks "$1")" "$2"
}
# "met" when VALUE is below LIMIT, "MISSED" otherwise: below VALUE LIMIT.
below() { awk -v v="$1" -v l="$2" 'BEGIN {print (v < l) ? "met" : "MISSED"}'; }
wait_for() { # file text: waits up to 30 s for the text in the file
    for _ in $(seq 600); do
        grep -q "$2" "$1" 2>/dev/null && return
        sleep 0.05
    done
    echo "no \"$2\" in $1:" >&2
    cat "$1" >&2
    exit 1
}
