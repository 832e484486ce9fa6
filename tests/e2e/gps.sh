#!/usr/bin/env bash
# End-to-end: stepping by position with the real executable on a private X server and
# session bus: a ride fed to a real gpsd by gpsfake, the same ride replayed from a GPX
# file at 20 times its pace, positions given with fd-ctl, and a track that cannot be read.
# The steps are read with fd-ctl watch, in their order.
set -u
exe=${1:?usage: gps.sh FD-630 FD-CTL}
ctl=${2:?usage: gps.sh FD-630 FD-CTL}
here=$(cd "$(dirname "$0")" && pwd)
fail() {
  echo "FAIL: $*"
  [ -n "${run:-}" ] && for f in "$run"/log* "$run"/steps.*; do [ -f "$f" ] && { echo "== $f"; tail -n 30 "$f"; }; done
  exit 1
}
for p in dbus-daemon gpsfake python3; do
  command -v $p >/dev/null || { echo "$p missing: skipped"; exit 0; }
done

run=$(mktemp -d)
. "$(dirname "$0")/session.sh"
apid= fpid= wpid=
# The programs before their X server and bus (one whose display goes first may be slow
# to end), each given 10 s.
cleanup() {
  local left
  for p in $wpid $apid $fpid; do kill "$p" 2>/dev/null; done
  for _ in $(seq 100); do
    left=0
    for p in $wpid $apid $fpid; do kill -0 "$p" 2>/dev/null && left=1; done
    [ $left = 0 ] && break
    sleep 0.1
  done
  for p in $wpid $apid $fpid; do kill -9 "$p" 2>/dev/null; done
  kill $xpid $bpid 2>/dev/null; wait 2>/dev/null; rm -rf "$run"
}
trap cleanup EXIT
xvfb_start -screen 0 1280x1024x24 || fail "Xvfb did not start"
xpid=$XVFB_PID
export DISPLAY=$XVFB_DISPLAY
session_bus_start "$run" || fail "dbus-daemon did not start"
bpid=$BUS_PID

cp "$exe" "$run/FD-630"
touch "$run/FD-630.portable"
cp "$here/../../samples/data/1.hy3" "$run/"
python3 "$here/gps-ride.py" "$run" 12 || fail "no ride"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

start() {   # start NAME ARGS...: the simulator, up on the bus with route 1 at stop 1
  local name=$1; shift
  (cd "$run" && exec ./FD-630 "$@" >"$run/log.$name" 2>&1) & apid=$!
  for _ in $(seq 300); do "$ctl" state >/dev/null 2>&1 && break; sleep 0.1; done
  "$ctl" state >/dev/null || fail "$name: the simulator is not on the bus"
}
route1() {
  # The watch is up before the route is set: a fast replay steps soon after stop 1.
  "$ctl" watch >"$run/steps.$1" 2>&1 & wpid=$!
  sleep 0.5
  "$ctl" route 1 || fail "$1: route 1 was refused"
  "$ctl" wait-stop 1 --timeout 10 || fail "$1: stop 1 did not come"
}
stop_all() {
  kill $wpid 2>/dev/null; wait $wpid 2>/dev/null
  kill $apid 2>/dev/null; wait $apid 2>/dev/null
  apid= wpid=
}
# The stops shown after the route's first one.
steps() { awk '!on { if ($1 == "1") on = 1; next } { print $1 }' "$run/steps.$1" | tr '\n' ' '; }
expected="2 3 4 5 9 10 11 12 "

# gpsd fed by gpsfake: the simulator connects when the daemon comes up.
start gpsd --gps "gpsd://127.0.0.1:$port"
route1 gpsd
# A sentence every 50 ms: the ride's 131 seconds in about 13. gpsfake names the daemon's
# control socket after its own process id in $TMPDIR, and a file left there by an earlier
# gpsfake of the same id (ids wrap) would take the device to nowhere: a folder of its own.
mkdir -p "$run/gpsfake"
TMPDIR=$run/gpsfake gpsfake -1 -q -c 0.05 -P "$port" "$run/ride.nmea" >"$run/log.gpsfake" 2>&1 & fpid=$!
"$ctl" wait-stop 12 --timeout 60 || fail "gpsd: the last stop did not come (steps: $(steps gpsd))"
sleep 0.5
[ "$(steps gpsd)" = "$expected" ] || fail "gpsd: steps $(steps gpsd), not $expected"
kill $fpid 2>/dev/null; wait $fpid 2>/dev/null; fpid=
stop_all

# The GPX file at 20 times its pace: 131 s in 7.
start gpx --gps "$run/ride.gpx" --gps-rate 20
t0=$(date +%s%N)
route1 gpx
"$ctl" wait-stop 12 --timeout 30 || fail "gpx: the last stop did not come (steps: $(steps gpx))"
sleep 0.3
[ "$(steps gpx)" = "$expected" ] || fail "gpx: steps $(steps gpx), not $expected"
stop_all

# Positions from another program.
start ctl
route1 ctl
lat() { python3 -c "import math; print('%.9f' % (35.681 + math.degrees($1 / 6371007.2)))"; }
"$ctl" position "$(lat 10)" 139.767 || fail "fd-ctl position was refused"
"$ctl" position "$(lat 100)" 139.767 || fail "fd-ctl position was refused"
"$ctl" wait-stop 2 --timeout 5 || fail "fd-ctl position: stop 2 did not come"
"$ctl" position "$(lat 300)" 139.767
"$ctl" position "$(lat 431)" 139.767
"$ctl" wait-stop 3 --timeout 5 || fail "fd-ctl position: stop 3 did not come"
"$ctl" position 95 139 2>/dev/null; rc=$?
[ $rc = 1 ] || [ $rc = 2 ] || fail "a position out of range exits $rc"
"$ctl" position north 139 2>/dev/null; rc=$?
[ $rc = 2 ] || fail "a malformed position exits $rc, not 2"
sleep 0.3
[ "$(steps ctl)" = "2 3 " ] || fail "fd-ctl position: steps $(steps ctl)"
stop_all

# A track that cannot be replayed: a clear error, exit 1, no window.
printf '<gpx version="1.1"><trk><trkseg><trkpt lat="35" lon="139"/></trkseg></trk></gpx>\n' >"$run/untimed.gpx"
err=$(cd "$run" && timeout 20 ./FD-630 --gps untimed.gpx 2>&1); rc=$?
[ $rc = 1 ] || fail "an untimed track exits $rc"
case $err in *"untimed.gpx: the track points have no times"*) ;; *) fail "an untimed track says: $err" ;; esac
err=$(cd "$run" && timeout 20 ./FD-630 --gps ride.gpx --gps-start +5:00 2>&1); rc=$?
[ $rc = 2 ] || fail "a start after the track's end exits $rc"
echo "e2e gps: ok"
