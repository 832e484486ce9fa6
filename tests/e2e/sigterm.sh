#!/usr/bin/env bash
# End-to-end: the simulator ended by SIGTERM (a logout, a shutdown, kill) saves its
# settings as a confirmed exit does, removes its speech folder and exits 0; the next
# start removes a temporary file that a killed save left. A sound server that takes the
# connection and never answers does not keep the program from ending.
set -u
exe=${1:?usage: sigterm.sh FD-630 FD-CTL FD-DATA}
ctl=${2:?usage: sigterm.sh FD-630 FD-CTL FD-DATA}
data=${3:?usage: sigterm.sh FD-630 FD-CTL FD-DATA}
fail() { echo "FAIL: $*"; [ -n "${run:-}" ] && cat "$run/log" 2>/dev/null; exit 1; }
command -v dbus-daemon >/dev/null || { echo "dbus-daemon missing: skipped"; exit 77; }

run=$(mktemp -d)
. "$(dirname "$0")/session.sh"
cleanup() { kill "${apid:-}" ${spid:-} 2>/dev/null; kill $xpid $bpid 2>/dev/null; wait 2>/dev/null; rm -rf "$run"; }
trap cleanup EXIT
xvfb_start -screen 0 1280x1024x24 || fail "Xvfb did not start"
xpid=$XVFB_PID
export DISPLAY=$XVFB_DISPLAY
session_bus_start "$run" || fail "dbus-daemon did not start"
bpid=$BUS_PID
# Its own runtime folder, so that its speech folder can be looked for.
export XDG_RUNTIME_DIR=$run/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export XDG_CACHE_HOME=$run/cache

mkdir "$run/settings"
settings=$run/settings/FD-630.in4
# What a save killed by -9 leaves: a temporary file of a process that no longer runs.
sh -c 'exit 0' & dead=$!; wait $dead
stale=$run/settings/.FD-630.in4.fd630-$dead.tmp
echo torn >"$stale"

"$exe" --settings "$settings" >"$run/log" 2>&1 & apid=$!
for _ in $(seq 300); do "$ctl" state >/dev/null 2>&1 && break; sleep 0.1; done
"$ctl" state >/dev/null || fail "the simulator is not on the bus"
[ ! -e "$stale" ] || fail "the start left the stale temporary file"
[ ! -e "$settings" ] || fail "a settings file before any exit"
"$ctl" late-night on || fail "late-night on was refused"
"$ctl" backlight on2 || fail "backlight on2 was refused"

# SIGTERM: the program is gone within SECONDS, exit status 0, late night saved.
end_by_sigterm() { # SECONDS WHAT
  kill -TERM $apid
  for _ in $(seq $(($1 * 10))); do kill -0 $apid 2>/dev/null || break; sleep 0.1; done
  kill -0 $apid 2>/dev/null && fail "still running $1 s after SIGTERM$2"
  wait $apid; rc=$?
  apid=
  [ $rc = 0 ] || fail "exit status $rc after SIGTERM$2"
  [ -s "$settings" ] || fail "no settings file after SIGTERM$2"
  dump=$("$data" dump-settings "$settings") || fail "the saved file does not read$2: $dump"
  echo "$dump" | grep -q '^frmCtl.Check2 = 1 ' || fail "late night not saved$2: $(echo "$dump" | grep Check2)"
}
end_by_sigterm 10 ""
left=$(find "$run/settings" -name '.*fd630-*')
[ -z "$left" ] || fail "temporary files left: $left"
speech=$(find "$XDG_RUNTIME_DIR" -mindepth 2 -maxdepth 2 -name 'speech-*')
[ -z "$speech" ] || fail "speech folder left: $speech"

# The audio output starts on a thread of its own; here it waits for good on a sound
# server that accepts and stays silent. The settings are saved and the program ends all
# the same, within bounds.
python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(8)
held = []
while True:
    held.append(s.accept()[0])
' "$run/pulse" & spid=$!
for _ in $(seq 100); do [ -S "$run/pulse" ] && break; sleep 0.1; done
[ -S "$run/pulse" ] || fail "the silent sound server did not start"
rm -f "$settings"
SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$run/pulse" "$exe" --settings "$settings" >"$run/log" 2>&1 & apid=$!
for _ in $(seq 300); do "$ctl" state >/dev/null 2>&1 && break; sleep 0.1; done
"$ctl" late-night on || fail "late-night on was refused (silent sound server)"
end_by_sigterm 20 " with a sound server that does not answer"
kill $spid 2>/dev/null

# The X server going away first: the toolkit ends the process itself (status 1), and
# the settings are saved all the same.
rm -f "$settings"
"$exe" --settings "$settings" >"$run/log" 2>&1 & apid=$!
for _ in $(seq 300); do "$ctl" state >/dev/null 2>&1 && break; sleep 0.1; done
"$ctl" late-night on || fail "late-night on was refused (before the X server goes)"
kill $xpid; wait $xpid 2>/dev/null; xpid=
for _ in $(seq 100); do kill -0 $apid 2>/dev/null || break; sleep 0.1; done
kill -0 $apid 2>/dev/null && fail "still running 10 s after its X server went"
wait $apid; rc=$?
apid=
[ $rc = 1 ] || fail "exit status $rc after the X server went, not 1"
dump=$("$data" dump-settings "$settings") || fail "no settings saved when the X server went: $(cat "$run/log")"
echo "$dump" | grep -q '^frmCtl.Check2 = 1 ' || fail "late night not saved when the X server went"
grep -q "the settings were saved before the end" "$run/log" || fail "no word of the save: $(cat "$run/log")"
echo "PASS"
