#!/bin/sh
# The cost of each reading mode and Amiga model against None on the whole-module benchmark:
# median nanoseconds per channel-frame over interleaved repetitions, and the ratio to None.
# Usage: bench/engine/interpolation_ratios.sh [path/to/rondelay_engine_bench]
bench=${1:-build/bench/engine/rondelay_engine_bench}
"$bench" --benchmark_filter='BM_WholeModuleInterpolation' --benchmark_min_time=0.3 \
    --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/_median/ {
        mode = $1; sub(/.*\//, "", mode); sub(/_median/, "", mode)
        for (i = 1; i <= NF; ++i) if ($i ~ /^ns_per_channel_frame=/) { v = $i; sub(/.*=/, "", v); sub(/s$/, "", v) }
        ns[mode] = v
    }
    END {
        split("none linear cubic sinc a500 a1200", names, " ")
        for (m = 0; m < 6; ++m) printf "%-7s %.3f ns per channel-frame  %.2fx\n", names[m + 1], ns[m], ns[m] / ns[0]
    }'
