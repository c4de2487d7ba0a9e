#!/usr/bin/env bash
# The teacher's steps (open, grade entry, grade save, overview, backup, close) on the local disk and on a
# school's share with added latency (scripts/slow-share: sshfs to an sshd of its own behind a proxy that
# delays every packet by half the round trip each way), the ratio per step and the step's round trips
# and bytes over the network. A step that is not within 2x says why: its round trips at the share's
# latency, and where they alone do not explain it, the bytes it moved through ssh (the proxy has no rate
# limit; ssh's encryption and sshfs's requests are the rest). Needs root.
#   benchmarks/share_steps.sh [BUILD_DIR [ROUND_TRIP_MS [REPEATS]]]   (defaults build, 30, 3)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build=$(realpath "${1:-$here/build}")
rtt=${2:-30}
repeats=${3:-3}
prog="$build/benchmarks/share_steps"
[ -x "$prog" ] || prog="$build/share_steps"
[ -x "$prog" ] || { echo "share_steps is not built in $build"; exit 1; }
work=$(mktemp -d /tmp/klw-share-steps.XXXXXX)
mkdir -p "$work/lokal"
cleanup() { "$here/scripts/slow-share" stop "$work/netz" >/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

"$prog" "$work/lokal" "$repeats" >"$work/lokal.txt"
"$here/scripts/slow-share" start "$work/netz" "$rtt" >/dev/null
KLW_SHARE_COUNT="$work/netz.slowshare/proxy.count" "$prog" "$work/netz" "$repeats" >"$work/netz.txt"

echo "step          local s   share s   ratio  round trips     bytes  (round trip ${rtt} ms, median of ${repeats})"
# In the program's order of steps.
awk -v rtt="$rtt" 'NR == FNR { lokal[$1] = $2; next } {
  ratio = $2 / (lokal[$1] + 0.0005)
  printf "%-12s %8.3f %9.3f %7.1fx %12d %9d", $1, lokal[$1], $2, ratio, $3, $4
  if (ratio > 2) {
    floor = $3 * rtt / 1000
    if (floor > 2 * lokal[$1]) printf "  over 2x: %d round trips x %d ms = %.3f s alone", $3, rtt, floor
    else printf "  over 2x: %d round trips x %d ms = %.3f s and %.1f MB through ssh", $3, rtt, floor, $4 / 1e6
  }
  printf "\n" }' "$work/lokal.txt" "$work/netz.txt"
