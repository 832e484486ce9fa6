#!/usr/bin/env bash
# End-to-end: the passenger screen on the second of two X screens (Xvfb's -screen 0
# and -screen 1 are separate X screens): the panel centred there with its corners
# cut, the console on the first; and on one screen, the console behind the
# passenger screen instead of over it (under openbox).
set -u
exe=${1:?usage: passenger.sh FD-630 XPIXEL}
xpixel=${2:?usage: passenger.sh FD-630 XPIXEL}
fail() { echo "FAIL: $*"; [ -n "${run:-}" ] && cat "$run/log" 2>/dev/null; exit 1; }

run=$(mktemp -d)
cleanup() { kill ${apid:-} ${wpid:-} 2>/dev/null; kill ${xpid:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$run"; }
trap cleanup EXIT
. "$(dirname "$0")/session.sh"
xserver() {   # xserver SCREEN-ARGS...: a private X server, DISPLAY set to it
  xvfb_start "$@" || fail "Xvfb did not start"
  xpid=$XVFB_PID
  export DISPLAY=$XVFB_DISPLAY
}
mapped() {   # mapped SCREEN TITLE: the window of that title is viewable on that X screen
  local id
  id=$(xwininfo -display "$DISPLAY.$1" -root -tree 2>/dev/null | grep "\"$2" | awk '{print $1}' | head -n 1)
  [ -n "$id" ] && xwininfo -display "$DISPLAY.$1" -id "$id" | grep -q 'IsViewable'
}
no_session_bus "$run"
cp "$exe" "$run/FD-630"
touch "$run/FD-630.portable"

xserver -screen 0 1280x1024x24 -screen 1 1024x768x24
(cd "$run" && exec ./FD-630 --fullscreen=2 >"$run/log" 2>&1) & apid=$!
for _ in $(seq 300); do mapped 0 集中操作盤 && mapped 1 トルマリオ && break; sleep 0.1; done
mapped 1 トルマリオ || fail "the panel is not shown on the second screen"
mapped 0 集中操作盤 || fail "the console is not shown on the first screen"
sleep 0.5
# 523 x 240 at its own size, centred on 1024 x 768: from (250, 264) to (772, 503).
px() { DISPLAY=$DISPLAY.1 "$xpixel" "$1" "$2"; }
[ "$(px 10 10)" = "0 0 0" ] || fail "around the panel: $(px 10 10)"
for frame in "251 264" "250 265" "771 503" "772 502"; do
  [ "$(px $frame)" = "200 200 200" ] || fail "the panel's frame is not at its centred place: $frame is $(px $frame)"
done
for corner in "250 264" "772 264" "250 503" "772 503"; do
  [ "$(px $corner)" = "0 0 0" ] || fail "the panel's corner $corner is $(px $corner), not black"
done
geometry=$(xwininfo -display "$DISPLAY.0" -root -tree | grep '"集中操作盤"' | head -n 1)
case $geometry in *"353x173+927+851"*) ;; *) fail "the console is not at the first screen's bottom right: $geometry" ;; esac
kill $apid; wait $apid 2>/dev/null; apid=
kill $xpid; wait $xpid 2>/dev/null

# One screen under a window manager: the passenger screen is not covered by the console.
if command -v openbox >/dev/null; then
  xserver -screen 0 1280x1024x24
  openbox >/dev/null 2>&1 & wpid=$!
  sleep 0.5
  (cd "$run" && exec ./FD-630 --fullscreen >"$run/log" 2>&1) & apid=$!
  for _ in $(seq 300); do mapped 0 集中操作盤 && break; sleep 0.1; done
  mapped 0 集中操作盤 || fail "one screen: the console is not shown"
  sleep 2
  # The console's place, bottom right, shows the passenger screen's black.
  [ "$("$xpixel" 1000 900 200 100 0 0 0)" = 20000 ] || fail "one screen: the console is drawn over the passenger screen"
fi
echo "e2e passenger: ok"
