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
