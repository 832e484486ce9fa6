#!/usr/bin/env bash
# End-to-end under a real window manager (openbox) on screens of 1600x900 and 1280x1024:
# the console's whole frame (title bar and border included) is on the screen at a first
# start, with the sample settings, and with a place saved on a larger screen. The
# simulator of a build tree started from another folder, and an installed one with a
# fresh home, find the sample routes; the settings go where they belong.
set -u
exe=${1:?usage: first-start.sh FD-630 FD-CTL FD-DATA XCLOSE BUILD_DIR}
ctl=${2:?}
fddata=${3:?}
xclose=${4:?}
build=${5:?}
top=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*"; [ -n "${log:-}" ] && [ -e "$log" ] && cat "$log"; exit 1; }
for p in openbox xwininfo xprop xdotool dbus-daemon; do
  command -v $p >/dev/null || { echo "$p missing: skipped"; exit 0; }
done

run=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$run"; }
trap cleanup EXIT
# Nothing of the user's: a home and configuration folder of the test's own.
export HOME=$run/home XDG_CONFIG_HOME=$run/home/.config
mkdir -p "$HOME"
unset XDG_RUNTIME_DIR


# The frame of window $1 as "X Y W H": the client's place on the root window widened
# by the frame extents the window manager sets.
frame_of() {
  local info ext l r t b x y w h
  info=$(xwininfo -id "$1")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  ext=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${ext:-0,0,0,0}"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b)) $t"
}

. "$(dirname "$0")/session.sh"
# Starts Xvfb of size $1 with openbox and a session bus.
start_desktop() {
  local size=$1 n
  xvfb_start -screen 0 "${size}x24" || fail "Xvfb did not start"
  pids+=($XVFB_PID)
  export DISPLAY=$XVFB_DISPLAY
  openbox --sm-disable >"$run/openbox.log" 2>&1 & pids+=($!)
  # openbox is up once it has claimed the root window.
  for _ in $(seq 300); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    fail "openbox did not start: $(tail -n 5 "$run/openbox.log"); $(xvfb_report "$XVFB_PID" "$DISPLAY")"
  session_bus_start "$run" || fail "dbus-daemon did not start"
  pids+=($BUS_PID)
}

stop_desktop() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  pids=()
}

# Starts "$@" from folder $run/elsewhere, waits for the console; sets C (its window) and apid.
start_simulator() {
  log=$run/log
  mkdir -p "$run/elsewhere"
  (cd "$run/elsewhere" && exec "$@" >"$log" 2>&1) & apid=$!
  pids+=($apid)
  find_window "トルマリオ - 型番:FD-630" >/dev/null || fail "no panel window: $*"
  C=$(find_window "集中操作盤") || fail "no console window: $*"
  # Placed again once the window manager has framed it: the frame first (a loaded
  # machine's openbox may take seconds), then the place once it has settled.
  for _ in $(seq 200); do xprop -id "$C" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' && break; sleep 0.1; done
  local last= now
  sleep 0.5
  for _ in $(seq 40); do
    now=$(frame_of "$C")
    [ "$now" = "$last" ] && break
    last=$now
    sleep 0.5
  done
}

# The console's frame wholly on the screen of size $1; with $2 = corner, its
# bottom-right corner on the screen's.
check_console() {
  local sw=${1%x*} sh=${1#*x} fx fy fw fh title
  read -r fx fy fw fh title <<<"$(frame_of "$C")"
  echo "$what on $1: console frame ${fw}x$fh+$fx+$fy"
  [ "$title" -gt 0 ] || fail "openbox put no title bar on the console ($what)"
  [ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le "$sw" ] && [ $((fy + fh)) -le "$sh" ] ||
    fail "$what on $1: the console's frame ${fw}x$fh+$fx+$fy is not wholly on the screen"
  if [ "${2:-}" = corner ]; then
    [ $((fx + fw)) = "$sw" ] && [ $((fy + fh)) = "$sh" ] ||
      fail "$what on $1: the console's frame ends at $((fx + fw)),$((fy + fh)), not at the screen's corner"
  fi
}

# Closes the console and confirms the exit question.
quit_simulator() {
  "$xclose" "$C"
  ask=$(find_window "トルマリオの終了確認") || fail "no exit question ($what)"
  xdotool windowactivate --sync "$ask" 2>/dev/null
  xdotool key Return
  for _ in $(seq 50); do kill -0 "$apid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$apid" 2>/dev/null && fail "the simulator did not end on はい ($what)"
}

route_one() {
  for _ in $(seq 100); do "$ctl" state >/dev/null 2>&1 && break; sleep 0.1; done
  "$ctl" route 1 1 || fail "$what: route 1 was refused"
  "$ctl" wait-stop 1 --timeout 10 || fail "$what: route 1 did not set"
  json=$("$ctl" state --json)
  case $json in *'"stop_count":0'*|*'"stop_count":null'*) fail "$what: no stops: $json" ;; esac
}

# A settings file with the console placed for a 1920x1080 screen.
sed -e 's/^frmCtl.Left = .*/frmCtl.Left = 23475/' -e 's/^frmCtl.Top = .*/frmCtl.Top = 13200/' \
  "$top/samples/settings/FD-630.txt" >"$run/wide.txt"
"$fddata" build-settings "$run/wide.txt" -o "$run/wide.in4" >/dev/null || fail "fd-data build-settings"

# An installation with a fresh home.
prefix=$run/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"

for size in 1600x900 1280x1024; do
  start_desktop "$size"

  # No settings at all: a copy of the program alone, its settings beside it (a fresh
  # folder each time: the end by a signal saves them too).
  rm -rf "$run/alone"
  mkdir -p "$run/alone"
  cp "$exe" "$run/alone/FD-630" && touch "$run/alone/FD-630.portable"
  what="a first start without settings"
  start_simulator "$run/alone/FD-630"
  check_console "$size" corner
  kill "$apid"; wait "$apid" 2>/dev/null

  # The build tree's program from another folder, with a settings file not made yet in a
  # folder not made yet: the sample settings, the start place; saved there at exit.
  what="a first start from the sample settings"
  rm -rf "$run/new"
  start_simulator "$exe" --settings "$run/new/FD-630.in4"
  grep -q "does not exist yet" "$log" || fail "$what: no word about the missing folder"
  check_console "$size" corner
  route_one
  quit_simulator
  [ -s "$run/new/FD-630.in4" ] || fail "$what: no settings saved into the new folder"

  # A place saved on a larger screen: the console pulled in whole.
  what="a place saved on a 1920x1080 screen"
  cp "$run/wide.in4" "$run/wide-copy.in4"
  start_simulator "$exe" --settings "$run/wide-copy.in4"
  check_console "$size"
  kill "$apid"; wait "$apid" 2>/dev/null

  # The installed program with a fresh home: the installed samples; settings in the
  # configuration folder, even though the program's own folder can be written.
  what="the installed program"
  rm -rf "$HOME/.config"
  start_simulator "$prefix/bin/FD-630"
  check_console "$size" corner
  route_one
  quit_simulator
  [ -s "$XDG_CONFIG_HOME/FD-630/FD-630.in4" ] || fail "$what: no settings in \$XDG_CONFIG_HOME/FD-630"
  [ -e "$prefix/bin/FD-630.in4" ] && fail "$what: settings written beside the installed program"

  stop_desktop
done
echo "ok   the console on the screen under openbox; samples found from any folder and when installed"
