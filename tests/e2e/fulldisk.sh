#!/usr/bin/env bash
# End-to-end: every fd-data command that writes a file, run onto a real full tmpfs.
# Each must fail (non-zero, the file named), leave the old file byte for byte, and
# leave no temporary file behind. Needs root for the mount: skipped (77) otherwise.
set -u
data=${1:?usage: fulldisk.sh FD-DATA SAMPLES}
samples=${2:?usage: fulldisk.sh FD-DATA SAMPLES}
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" = 0 ] || { echo "not root: skipped"; exit 77; }

run=$(mktemp -d)
full=$run/full
mkdir "$full"
mount -t tmpfs -o size=40k,mode=0755 tmpfs "$full" 2>/dev/null || { rm -rf "$run"; echo "no tmpfs mount here: skipped"; exit 77; }
cleanup() { umount "$full" 2>/dev/null; rm -rf "$run"; }
trap cleanup EXIT

# The inputs (outside the full file system) and the old files (inside it).
"$data" dump "$samples/data/1.hy3" >"$run/1.csv" || fail "dump"
"$data" dump-tape "$samples/data/1tp.csv" >"$run/1tp.txt" || fail "dump-tape"
"$data" dump-settings "$samples/settings/FD-630.in4" >"$run/FD-630.txt" || fail "dump-settings"
printf '始発\n二番,170\n三番,210,170\n' >"$run/chart.csv"
cp "$samples/data/2.hy3" "$full/1.hy3"
cp "$samples/data/2tp.csv" "$full/1tp.csv"
cp "$samples/settings/FD-630.in4" "$full/FD-630.in4"
cp "$samples/data/3.hy3" "$full/chart.hy3"
for f in 1.hy3 1tp.csv FD-630.in4 chart.hy3; do cp "$full/$f" "$run/$f.old"; done
# Each writes more than nothing where nothing is left.
head -c 1M /dev/zero >"$full/filler" 2>/dev/null
[ "$(df --output=avail -B1 "$full" | tail -n 1 | tr -d ' ')" = 0 ] || fail "the file system is not full"

check() {   # check TARGET COMMAND...
    local target=$1; shift
    out=$("$data" "$@" 2>&1); rc=$?
    [ $rc != 0 ] || fail "fd-data $1 onto a full disk exits 0"
    case $out in *"$full/$target"*) ;; *) fail "fd-data $1 does not name the file: $out" ;; esac
    cmp -s "$full/$target" "$run/$target.old" || fail "fd-data $1 changed $target"
    left=$(find "$full" -name '.*fd630-*')
    [ -z "$left" ] || fail "fd-data $1 left $left"
    echo "ok: fd-data $1 exits $rc: $out"
}
check 1.hy3 build "$run/1.csv" -o "$full/1.hy3"
check 1tp.csv build-tape "$run/1tp.txt" -o "$full/1tp.csv"
check FD-630.in4 build-settings "$run/FD-630.txt" -o "$full/FD-630.in4"
check chart.hy3 build-chart "$run/chart.csv" -o "$full/chart.hy3"

# With room again every one of them writes.
rm "$full/filler"
"$data" build "$run/1.csv" -o "$full/1.hy3" || fail "build with room"
cmp -s "$full/1.hy3" "$samples/data/1.hy3" || fail "build with room wrote other bytes"
echo "PASS"
