# bench/rounds.sh, sourced by the graph benchmarks: rows from the times of
# paired rounds (ms, one per round, space-separated; round i of ours
# against round i of the peer).

# rounds_row NAME TARGET PEER_TEXT "OURS..." "PEER..." [CPU_MS] [BESIDE]: one
# ROW line for bench/run. Median and 10th to 90th percentile of each side,
# and the ratio of the medians with the spread of the per-round ratios
# (ours_i / peer_i), which pairing keeps honest where the two sides'
# percentiles would not be. CPU_MS (ours' process CPU time per round) and
# BESIDE (the same row with the allocator left alone) go beside the row.
#   ROW|name|ms|ours median|p10|p90|peer median|p10|p90|ratio|p10|p90|target|peer|cpu|beside
rounds_row() {
  awk -v name="$1" -v target="$2" -v peer="$3" -v ours="$4" -v theirs="$5" -v cpu="${6:-}" -v beside="${7:-}" '
    # The q-quantile of v[1..n], linearly interpolated between the two
    # nearest ranks.
    function quantile(v, n, q,    s, i, j, t, at, below) {
      for (i = 1; i <= n; ++i) s[i] = v[i]
      for (i = 2; i <= n; ++i) { t = s[i]; for (j = i - 1; j >= 1 && s[j] > t; --j) s[j + 1] = s[j]; s[j + 1] = t }
      at = 1 + q * (n - 1); below = int(at)
      return below >= n ? s[n] : s[below] + (at - below) * (s[below + 1] - s[below])
    }
    BEGIN {
      n = split(ours, o, " "); m = split(theirs, p, " ")
      if (n == 0 || n != m) { print "rounds_row: " name ": " n " rounds of ours, " m " of the peer" > "/dev/stderr"; exit 1 }
      for (i = 1; i <= n; ++i) {
        if (p[i] <= 0) { print "rounds_row: " name ": peer round " i " took no time" > "/dev/stderr"; exit 1 }
        r[i] = o[i] / p[i]
      }
      om = quantile(o, n, 0.5); pm = quantile(p, n, 0.5)
      printf "ROW|%s|ms|%.2f|%.2f|%.2f|%.2f|%.2f|%.2f|%.3f|%.3f|%.3f|%s|%s|%s|%s\n", name,
        om, quantile(o, n, 0.1), quantile(o, n, 0.9), pm, quantile(p, n, 0.1), quantile(p, n, 0.9),
        om / pm, quantile(r, n, 0.1), quantile(r, n, 0.9), target, peer, cpu, beside
    }'
}

# rounds_beside "OURS..." "PEER..." CPU_MS: the short form of a row printed
# beside another: "ratio x (ours / peer ms, CPU cpu ms)".
rounds_beside() {
  rounds_row beside 0 - "$1" "$2" | awk -F'|' -v cpu="$3" '{ printf "%.2f x (%s / %s ms, CPU %s ms)", $10, $4, $7, cpu }'
}

# rounds_sum "A..." "B...": the per-round sums.
rounds_sum() {
  awk -v a="$1" -v b="$2" 'BEGIN { n = split(a, x, " "); split(b, y, " "); for (i = 1; i <= n; ++i) printf "%.3f ", x[i] + y[i] }'
}

# rounds_median "A...": the median.
rounds_median() { rounds_row median 0 - "$1" "$1" | cut -d'|' -f4; }
