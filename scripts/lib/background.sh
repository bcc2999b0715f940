# Sourced by the scripts that start programs in the background (demo, screenshot, benchmarks):
# a private working directory in $work, the started programs in $pids, and a trap that ends
# them and removes the directory however the script ends.

work="$(mktemp -d)"
chmod 700 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# start_first_line OUT COMMAND...: starts COMMAND in the background with its output in OUT
# and waits for its first line (the simulator prints its device path or port there); sets
# first_line.
start_first_line() {
    local out="$1"; shift
    "$@" >"$out" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        if [ -s "$out" ]; then first_line="$(head -n 1 "$out")"; return; fi
        sleep 0.05
    done
    echo "no output from $1" >&2
    exit 1
}
