#!/usr/bin/env bash
# The teacher's steps (open, grade entry, grade save, overview, backup, close) on the local disk and on a
# school's share with added latency (scripts/slow-share: sshfs to an sshd of its own behind a proxy that
# delays every packet by half the round trip each way), the ratio per step and the step's round trips
# and bytes over the network. A step that is not within 2x says why: how many round trips 2x of the
# local disk leaves, how many it takes and what they are for, and where they alone do not explain it,
# the bytes it moved through ssh (the proxy has no rate limit; ssh's encryption and sshfs's requests
# are the rest). Needs root.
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
# What each step's round trips are for (strace on the share): what the data needs, and where a second
# program on the share needs them (its journal, its mark). The share answers each one after rtt.
why() {
  case "$1" in
    open) echo "the mark of use made and synced beside the file, the file opened, its key and pages checked, the state it was left in noted, the lists and settings read; SQLite looks for another program's -journal and -wal at every read transaction";;
    grade-entry) echo "one read transaction (SQLite's look for another program's -journal and -wal) and the subject's pages, read ahead in FUSE's pieces";;
    grade-save) echo "one commit: the mark and the file's state checked, the journal made, written and synced, the file written and synced, the journal removed, the state noted; as root 2 more for the journal's owner";;
    overview) echo "one read transaction and the class's pages, read ahead in FUSE's pieces";;
    backup) echo "the file closed, copied over ssh and checked page by page in the copy, opened again (as open)";;
    close) echo "the settings compared in one read transaction, the file's state and the mark read once, the mark read again and removed";;
    *) echo "";;
  esac
}
# In the program's order of steps.
while read -r step share turns bytes; do
  local_s=$(awk -v s="$step" '$1 == s { print $2 }' "$work/lokal.txt")
  awk -v step="$step" -v l="$local_s" -v n="$share" -v turns="$turns" -v bytes="$bytes" -v rtt="$rtt" -v why="$(why "$step")" 'BEGIN {
    ratio = n / (l + 0.0005)
    printf "%-12s %8.3f %9.3f %7.1fx %12d %9d", step, l, n, ratio, turns, bytes
    if (ratio > 2) {
      allowed = int(2 * l * 1000 / rtt)
      floor = turns * rtt / 1000
      printf "\n    over 2x: 2x local is %.3f s, %d round trips at %d ms; it takes %d (%.3f s alone", 2 * l, allowed, rtt, turns, floor
      if (floor <= 2 * l) printf ", and %.1f MB through ssh", bytes / 1e6
      printf "): %s", why
    }
    printf "\n" }'
done <"$work/netz.txt"
