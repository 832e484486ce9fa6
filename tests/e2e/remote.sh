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
. "$(dirname "$0")/session.sh"
cleanup() { kill "${apid:-}" 2>/dev/null; kill $xpid $bpid 2>/dev/null; wait 2>/dev/null; rm -rf "$run"; }
trap cleanup EXIT
xvfb_start -screen 0 1280x1024x24 || fail "Xvfb did not start"
xpid=$XVFB_PID
export DISPLAY=$XVFB_DISPLAY
session_bus_start "$run" || fail "dbus-daemon did not start"
bpid=$BUS_PID

# Nobody on the bus yet.
out=$("$ctl" next 2>&1); rc=$?
[ $rc = 1 ] || fail "fd-ctl without a simulator exits $rc"
case $out in *"no simulator is running"*) ;; *) fail "fd-ctl without a simulator says: $out" ;; esac

cp "$exe" "$run/FD-630"
# Its settings beside it, as a build tree keeps them: never in the home folder.
touch "$run/FD-630.portable"
top=$(cd "$(dirname "$0")/../.." && pwd)
fd_data=$(dirname "$ctl")/fd-data
cp "$top/samples/data/1.hy3" "$run/"
# A route of 40 stops, and a stepping sound of 0.3 s played synchronously: the
# console holds every command until it has ended.
for i in $(seq 40); do echo "停留所$i,$i,$((150 + 10 * i))"; done > "$run/5.csv"
"$fd_data" build "$run/5.csv" -o "$run/5.hy3" >/dev/null || fail "fd-data build"
/usr/bin/python3 - "$run/beep.wav" <<'PY' || fail "no beep"
import struct, sys, wave
w = wave.open(sys.argv[1], "wb"); w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
w.writeframes(b"".join(struct.pack("<h", 3000 if (i // 50) % 2 else -3000) for i in range(14400))); w.close()
PY
sed -e 's|^frmOption.Option6(0) = 0 |frmOption.Option6(0) = -1|; s|^frmOption.Option6(1) = -1|frmOption.Option6(1) = 0 |' \
    -e 's|^frmOption.txtSelectSound(7) = .*|frmOption.txtSelectSound(7) = "beep.wav"|' \
    -e 's|^frmOption.Text2(0) = .*|frmOption.Text2(0) = "."|' \
    "$top/samples/settings/FD-630.txt" > "$run/settings.txt"
"$fd_data" build-settings "$run/settings.txt" -o "$run/FD-630.in4" >/dev/null || fail "fd-data build-settings"
(cd "$run" && exec ./FD-630 >"$run/log" 2>&1) & apid=$!
for _ in $(seq 300); do "$ctl" state >/dev/null 2>&1 && break; sleep 0.1; done
"$ctl" state >/dev/null || fail "the simulator is not on the bus"

digit() { "$xpixel" "$1" 40 57 29 248 210 114; }
"$ctl" --no-wait route 1 4 >/dev/null || fail "route 1 4 was refused"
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

# The line of commands: 30 steps sent at once behind the 0.3 s sounds all run, and
# every fd-ctl says so only once its stop is on the panel.
"$ctl" route 5 || fail "route 5 was refused"
[ "$("$ctl" state --json | grep -o '"stop_number":[0-9]*')" = '"stop_number":1' ] || fail "route 5 is not at stop 1"
for i in $(seq 30); do ("$ctl" next 2>>"$run/errors"; echo $? >>"$run/codes") & done
wait_for() { for _ in $(seq 600); do eval "$1" && return 0; sleep 0.1; done; return 1; }
wait_for '[ "$(cat "$run/codes" 2>/dev/null | wc -l)" = 30 ]' || fail "30 next did not all end"
[ "$(sort -u "$run/codes")" = 0 ] || fail "some next failed: $(sort "$run/codes" | uniq -c) $(cat "$run/errors")"
json=$("$ctl" state --json)
case $json in *'"pending":0'*'"stop_name":"停留所31","stop_number":31'*) ;; *) fail "after 30 next: $json" ;; esac

# During a sound the state is the panel's: the stop shown, the next one pending. Five
# steps sent at once keep the line busy for 1.5 s, long enough for a loaded machine to look.
sent=()
for _ in 1 2 3 4 5; do "$ctl" --no-wait next >/dev/null 2>>"$run/errors" & sent+=($!); done
for p in "${sent[@]}"; do wait "$p" || fail "next --no-wait: $(cat "$run/errors")"; done
json=$("$ctl" state --json)
shown=$(grep -o '"stop_number":[0-9]*' <<<"$json" | cut -d: -f2)
case $json in *'"busy":true'*"\"pending_stop\":$((shown + 1))"*) ;; *) fail "state during the sound: $json" ;; esac
"$ctl" wait-stop 36 --timeout 20 || fail "stop 36 did not come"
# Back where each step still has its sound, so that the line below fills.
"$ctl" goto 32 || fail "goto 32 was refused"

# Sent without waiting, the line is bounded: the rest is refused as busy at once; cancel empties it.
seq 200 | xargs -P 20 -I{} sh -c '"$1" --no-wait next >/dev/null 2>>"$2" || echo refused >>"$3"' sh "$ctl" "$run/busy" "$run/refused"
busy=$(cat "$run/refused" 2>/dev/null | wc -l)
[ "$busy" -gt 0 ] || fail "200 commands sent at once were all taken"
grep -q '^fd-ctl: busy' "$run/busy" || fail "a full line says: $(head -n 1 "$run/busy")"
out=$("$ctl" cancel) || fail "cancel failed"
case $out in "cancelled "*) ;; *) fail "cancel says: $out" ;; esac
json=$("$ctl" state --json)
case $json in *'"pending":0'*|*'"pending":1'*) ;; *) fail "after cancel: $json" ;; esac
sleep 0.5
stop=$("$ctl" state --json | grep -o '"stop_number":[0-9]*' | cut -d: -f2)
sleep 1
[ "$("$ctl" state --json | grep -o '"stop_number":[0-9]*' | cut -d: -f2)" = "$stop" ] || fail "steps went on after cancel"

"$ctl" goto 7 || fail "goto 7 was refused"
case $("$ctl" state --json) in *'"stop_name":"停留所7","stop_number":7'*) ;; *) fail "goto 7 did not show stop 7" ;; esac
err=$("$ctl" goto 41 2>&1); rc=$?
[ $rc = 1 ] && [ "$err" = "fd-ctl: 停留所41はありません（この系統は1〜40）" ] || fail "goto 41: $rc $err"

if command -v gdbus >/dev/null; then
  props=$(gdbus call --session --dest jp.fd630.Simulator --object-path /Console \
          --method org.freedesktop.DBus.Properties.GetAll jp.fd630.Console1) || fail "no properties"
  case $props in *"'Route': <'5'>"*"'Stop': <7>"*"'StopName': <'停留所7'>"*) ;; *) fail "properties: $props" ;; esac
  intro=$(gdbus introspect --session --dest jp.fd630.Simulator --object-path /Console) || fail "no introspection"
  case $intro in *"interface jp.fd630.Console1"*"SetRoute(in  s route,"*"out u id,"*"StopChanged(i number,"*"readonly i Stop"*) ;;
    *) fail "introspection: $intro" ;; esac
fi
# The Python example of the guide drives a route to its end.
if /usr/bin/python3 -c 'import dbus, dbus.mainloop.glib; from gi.repository import GLib' 2>/dev/null; then
  out=$(timeout 60 /usr/bin/python3 "$top/docs/examples/drive-route.py" 1 10 2>&1) || fail "drive-route.py: $out"
  case $out in *"sent     route 1 10 as command"*"panel: stop 10/12"*"done: next"*"panel: stop 12/12 車庫前"*) ;;
    *) fail "drive-route.py printed: $out" ;; esac
else
  echo "python3-dbus or python3-gi missing: the Python example is not run"
fi
echo "e2e remote: ok"
