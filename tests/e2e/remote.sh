#!/usr/bin/env bash
# End-to-end: the real executable on a private X server and a private session bus,
# driven only with fd-ctl; the panel's pixels show what the commands did.
set -u
exe=${1:?usage: remote.sh FD-630 XPIXEL FD-CTL}
xpixel=${2:?usage: remote.sh FD-630 XPIXEL FD-CTL}
ctl=${3:?usage: remote.sh FD-630 XPIXEL FD-CTL}
fail() { echo "FAIL: $*"; [ -n "${run:-}" ] && cat "$run/log" 2>/dev/null; exit 1; }
command -v dbus-daemon >/dev/null || { echo "dbus-daemon missing: skipped"; exit 0; }

run=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$run/display" >/dev/null 2>&1 & xpid=$!
dbus-daemon --session --nofork --print-address=4 4>"$run/bus" & bpid=$!
cleanup() { kill "${apid:-}" 2>/dev/null; kill $xpid $bpid 2>/dev/null; wait 2>/dev/null; rm -rf "$run"; }
trap cleanup EXIT
for _ in $(seq 300); do grep -q '^[0-9][0-9]*$' "$run/display" 2>/dev/null && break; sleep 0.1; done
for _ in $(seq 300); do grep -q '^unix:' "$run/bus" 2>/dev/null && break; sleep 0.1; done
n=$(head -n 1 "$run/display")
[ -n "$n" ] || fail "Xvfb did not start"
export DISPLAY=:$n
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$run/bus")
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS

# Nobody on the bus yet.
out=$("$ctl" next 2>&1); rc=$?
[ $rc = 1 ] || fail "fd-ctl without a simulator exits $rc"
case $out in *"no simulator is running"*) ;; *) fail "fd-ctl without a simulator says: $out" ;; esac

cp "$exe" "$run/FD-630"
# Its settings beside it, as a build tree keeps them: never in the home folder.
touch "$run/FD-630.portable"
cp "$(dirname "$0")/../../samples/data/1.hy3" "$run/"
(cd "$run" && exec ./FD-630 >"$run/log" 2>&1) & apid=$!
for _ in $(seq 300); do "$ctl" state >/dev/null 2>&1 && break; sleep 0.1; done
"$ctl" state >/dev/null || fail "the simulator is not on the bus"

digit() { "$xpixel" "$1" 40 57 29 248 210 114; }
"$ctl" route 1 4 || fail "route 1 4 was refused"
sleep 1
lamp=$(digit 130)
[ "$lamp" -gt 100 ] || fail "no lamp test on fare digit 1 ($lamp lit pixels)"
busy=$("$ctl" state --json)
case $busy in *'"busy":true'*) ;; *) fail "state during the lamp test: $busy" ;; esac
"$ctl" wait-stop 4 --timeout 10 || fail "stop 4 did not come"
json=$("$ctl" state --json)
case $json in *'"stop_count":12'*'"stop_name":"市民体育館前","stop_number":4'*) ;; *) fail "state at stop 4: $json" ;; esac
case $json in *'"fares":["","","","-1","",""]'*) ;; *) fail "fares at stop 4: $json" ;; esac
[ "$(digit 130)" = 0 ] || fail "fare digit 1 is lit after the lamp test"
four=$(digit 318)
[ "$four" -gt 10 ] || fail "fare digit 4 shows nothing at stop 4"

"$ctl" next || fail "next was refused"
"$ctl" wait-stop 5 --timeout 5 || fail "next did not show stop 5"
json=$("$ctl" state --json)
case $json in *'"stop_number":5'*) ;; *) fail "state after next: $json" ;; esac

err=$("$ctl" route 999 2>&1 >/dev/null); rc=$?
[ $rc = 1 ] || fail "a route without fare data exits $rc"
[ "$err" = "fd-ctl: 指定した系統のデータがありません..." ] || fail "a route without fare data says: $err"
kill -0 $apid 2>/dev/null || fail "the simulator ended"
"$ctl" route 12345 6 2>/dev/null; rc=$?
[ $rc = 1 ] || fail "a second refused route exits $rc"
"$ctl" route 1a 2>/dev/null; rc=$?
[ $rc = 2 ] || fail "a malformed route exits $rc, not 2"

if command -v gdbus >/dev/null; then
  intro=$(gdbus introspect --session --dest jp.fd630.Simulator --object-path /Console) || fail "no introspection"
  case $intro in *"interface jp.fd630.Console1"*"SetRoute(in  s route,"*"StopChanged(i number,"*) ;;
    *) fail "introspection: $intro" ;; esac
fi
echo "e2e remote: ok"
