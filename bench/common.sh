# Shared by the benchmark scripts: a scratch folder removed on exit, side-by-side timing with
# hyperfine, ratios of mean times, limits, peak memory.

bench_dir=$(mktemp -d "${TMPDIR:-/tmp}/kit-bench-XXXXXX")
trap 'rm -rf "$bench_dir"' EXIT
trap 'exit 130' INT TERM
bench_failed=0

# time_commands NAME CMD...: one hyperfine run over all commands; means land in $bench_dir/NAME.csv
time_commands() {
    name=$1
    shift
    hyperfine --style basic --warmup 1 --runs "${BENCH_RUNS:-5}" \
        --export-csv "$bench_dir/$name.csv" "$@" || bench_failed=1
}

# mean_of NAME INDEX: mean seconds of the INDEX-th command (from 1) of a timing run
mean_of() {
    awk -F, -v row="$(($2 + 1))" 'NR == row { print $2 }' "$bench_dir/$1.csv"
}

# check_ratio LABEL NUMERATOR DENOMINATOR OP LIMIT: prints the ratio and whether it holds
check_ratio() {
    awk -v label="$1" -v a="$2" -v b="$3" -v op="$4" -v limit="$5" 'BEGIN {
        ratio = a / b
        ok = (op == "<=") ? ratio <= limit : ratio >= limit
        printf "%-58s %6.2f  (limit %s %.2f)  %s\n", label, ratio, op, limit, ok ? "PASS" : "FAIL"
        exit ok ? 0 : 1
    }' || bench_failed=1
}

# check_peak_memory LABEL LIMIT_KIB CMD...: runs CMD once under /usr/bin/time
check_peak_memory() {
    label=$1
    limit=$2
    shift 2
    kib=$(/usr/bin/time -f %M sh -c "$*" 2>&1 >/dev/null | tail -n 1)
    awk -v label="$label" -v kib="$kib" -v limit="$limit" 'BEGIN {
        ok = kib + 0 < limit + 0
        printf "%-58s %6d KiB (limit < %d KiB)  %s\n", label, kib, limit, ok ? "PASS" : "FAIL"
        exit ok ? 0 : 1
    }' || bench_failed=1
}
