#!/usr/bin/env bash
# The teacher's steps (open, grade save, overview, backup, close) on the local disk and on a school's
# share with added latency (scripts/slow-share: sshfs to an sshd of its own behind a proxy that delays
# every packet by half the round trip each way), and the ratio per step. Needs root.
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
"$prog" "$work/netz" "$repeats" >"$work/netz.txt"

echo "step        local s   share s   ratio   (round trip ${rtt} ms, median of ${repeats})"
# In the program's order of steps.
awk 'NR == FNR { lokal[$1] = $2; next } { printf "%-10s %8.3f %9.3f %7.1fx\n", $1, lokal[$1], $2, $2 / (lokal[$1] + 0.0005) }' \
  "$work/lokal.txt" "$work/netz.txt"
