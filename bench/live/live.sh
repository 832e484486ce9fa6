#!/usr/bin/env bash
# Measures the real simulator from outside on a private X server (Xvfb):
#   CPU of the whole process (every thread, from /proc/PID/stat) over 20 s while a
#   long stop name scrolls at 1x and at 4x zoom, idle with no route, and with a
#   short name standing still; and the time from exec to the painted panel over
#   10 runs, beside a trivial Qt program measured the same way; and the time from a
#   position sent on the session bus to the panel's changed pixels, over the steps of
#   FD_LIVE_RIDES rides (default 10) along route 1.
# usage: live.sh BUILD_DIR [SECONDS]
#   FD_LIVE_ONLY=cpu, FD_LIVE_ONLY=startup or FD_LIVE_ONLY=fix runs one part;
#   FD_LIVE_EXE=PATH measures another build of the simulator.
set -euo pipefail
build=$(cd "${1:?usage: live.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
samples=$here/../../samples/data
exe=${FD_LIVE_EXE:-$build/FD-630}  # another build of the simulator, to compare
probe=$build/bench/live/fd-live-probe
trivial=$build/bench/live/fd-trivial-window
ctl=$build/tools/fd-ctl
for f in "$exe" "$probe" "$trivial" "$ctl"; do
  [ -x "$f" ] || { echo "live: $f is not built" >&2; exit 1; }
done
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "live: needs Xvfb and xdotool" >&2; exit 1; }

. "$here/../../tests/e2e/session.sh"
# Wide enough for the panel at 4x (2092 x 960) beside the console.
xvfb_start -screen 0 2400x1400x24 || { echo "live: Xvfb did not start" >&2; exit 1; }
xpid=$XVFB_PID
export DISPLAY=$XVFB_DISPLAY
run=$(mktemp -d)
apid= bpid=
stop_app() {
  if [ -n "$apid" ]; then kill "$apid" 2>/dev/null || true; wait "$apid" 2>/dev/null || true; apid=; fi
}
cleanup() {
  stop_app
  [ -z "$bpid" ] || { kill "$bpid" 2>/dev/null || true; wait "$bpid" 2>/dev/null || true; }
  kill $xpid 2>/dev/null || true; wait $xpid 2>/dev/null || true; rm -rf "$run"
}
trap cleanup EXIT

cp "$exe" "$run/FD-630"
cp "$samples"/*.hy3 "$samples"/*tp.csv "$run/"

# start ZOOM: a fresh simulator (no settings file) with the panel at ZOOM.
start() {
  rm -f "$run/FD-630.in4"
  printf '[Panel]\nZoom=%s\n' "$1" >"$run/FD-630.view.ini"
  (cd "$run" && exec ./FD-630 >"$run/log" 2>&1) & apid=$!
  console=$(find_window "集中操作盤") || { cat "$run/log" >&2; echo "live: no console window" >&2; exit 1; }
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$console" | sed 's/^/C_/')"
}

# route ROUTE SECTION: entered on the keypad (the layout's twips / 15), then リセット.
click_console() { xdotool mousemove $((C_X + $1)) $((C_Y + $2)) click 1; sleep 0.2; }
key() {
  local lefts=(330 810 1290) tops=(570 975 1395 1815)
  local place=(0:1:3 1:0:2 2:1:2 3:2:2 4:0:1 5:1:1 6:2:1 7:0:0 8:1:0 9:2:0 10:1:3 11:2:3)
  local c r
  IFS=: read -r _ c r <<<"${place[$1]}"
  click_console $((2 + ${lefts[$c]} / 15 + 15)) $((-4 + ${tops[$r]} / 15 + 13))
}
route() {
  key 10; for d in $(echo "$1" | grep -o .); do key "$d"; done
  key 11; for d in $(echo "$2" | grep -o .); do key "$d"; done
  click_console $((2 + 330 / 15 + 46)) $((-4 + 2250 / 15 + 10))
  sleep 5   # the lamp test and the start pause
}

cpu() { "$probe" cpu "$apid" "$seconds"; }
# moving ZOOM: the stop-name window (40, 23 on the panel) changes within half a second.
moving() {
  local a b
  a=$("$probe" sum $((40 * $1)) $((23 * $1)) $((35 * $1)) $((192 * $1)))
  sleep 0.5
  b=$("$probe" sum $((40 * $1)) $((23 * $1)) $((35 * $1)) $((192 * $1)))
  [ "$a" != "$b" ] || { echo "live: the stop name does not scroll at ${1}x" >&2; exit 1; }
}

only=${FD_LIVE_ONLY:-}
if [ -z "$only" ] || [ "$only" = cpu ]; then
  start 1; route 2 2; moving 1; scroll1=$(cpu); stop_app
  start 4; route 2 2; moving 4; scroll4=$(cpu); stop_app
  start 1; sleep 2; idle=$(cpu); stop_app
  start 1; route 1 1; still=$(cpu); stop_app
fi

# Exec to the panel's casing colour at (3, 3), which the trivial window paints too.
times() {
  local out=()
  for _ in $(seq 10); do
    rm -f "$run/FD-630.in4" "$run/FD-630.view.ini"
    out+=("$(cd "$run" && "$probe" paint 3 3 200 200 200 10000 "$@")")
    sleep 0.3
  done
  printf '%s\n' "${out[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.0f", a[int((NR+1)/2)]}'
}
if [ -z "$only" ] || [ "$only" = startup ]; then
  startup=$(times ./FD-630)
  baseline=$(times "$trivial")
fi

# A fix to the panel: route 1's twelve stops 400 m apart due north; each fix is 60 m past
# the stop shown (the departure distance is 30 m), so each steps to the next stop. The
# probe waits until the stop name and the fares (40, 23 to 502, 215) have stood still
# for a second, sends the fix and reads those pixels every 0.1 ms until they change.
# Each ride is then made again by clicks on "データ送り", measured the same way.
fix_to_panel() {
  command -v dbus-daemon >/dev/null || { echo "live: needs dbus-daemon" >&2; exit 1; }
  session_bus_start "$run" || { echo "live: dbus-daemon did not start" >&2; exit 1; }
  bpid=$BUS_PID
  local lat=() k
  for k in $(seq 0 11); do lat+=("$(awk -v m=$((k * 400)) 'BEGIN {printf "%.9f", 35.681 + m / 6371007.2 * 45 / atan2(1, 1)}')"); done
  { echo "stop,lat,lon"; for k in $(seq 0 11); do echo "$((k + 1)),${lat[$k]},139.767"; done; } >"$run/1pos.csv"
  local fixes=()
  for k in $(seq 0 10); do
    fixes+=("$(awk -v m=$((k * 400 + 60)) 'BEGIN {printf "%.9f", 35.681 + m / 6371007.2 * 45 / atan2(1, 1)}')" 139.767)
  done
  : >"$run/fix.ms"; : >"$run/click.ms"
  start 1
  for _ in $(seq "${FD_LIVE_RIDES:-10}"); do
    route 1 1
    "$probe" fix 40 23 462 192 1000 2000 "${fixes[@]}" >>"$run/fix.ms" || { cat "$run/log" >&2; exit 1; }
    # Every fix stepped: the ride ends at the last stop.
    "$ctl" wait-stop 12 --timeout 5 >/dev/null || { echo "live: the fixes did not step to stop 12" >&2; exit 1; }
    # The same ride by the driver's hand: "データ送り" (twips 2730, 495, 690 x 750) clicked.
    route 1 1
    "$probe" click 40 23 462 192 1000 2000 $((C_X + 2730 / 15 + 23)) $((C_Y + 495 / 15 + 25)) 11 \
      >>"$run/click.ms" || { cat "$run/log" >&2; exit 1; }
    "$ctl" wait-stop 12 --timeout 5 >/dev/null || { echo "live: the clicks did not step to stop 12" >&2; exit 1; }
  done
  stop_app
  kill "$bpid" 2>/dev/null || true; wait "$bpid" 2>/dev/null || true; bpid=
  unset DBUS_SESSION_BUS_ADDRESS
  local figures='function at(p) { return a[int(NR * p + 0.999)] }
    {a[NR] = $1} END {printf "%d %.2f %.2f %.2f %.2f\n", NR, at(0.5), at(0.9), at(0.99), a[NR]}'
  read -r fix_n fix_p50 fix_p90 fix_p99 fix_max < <(sort -n "$run/fix.ms" | awk "$figures")
  read -r click_n click_p50 click_p90 click_p99 click_max < <(sort -n "$run/click.ms" | awk "$figures")
}
if [ -z "$only" ] || [ "$only" = fix ]; then
  fix_to_panel
fi

[ "$only" = startup ] || [ "$only" = fix ] || {
echo "Outside, Xvfb, /proc/PID/stat over ${seconds} s (CPU % of one core, every thread):"
echo "  scrolling a long name (route 2 from section 2, no settings file), 1x zoom: $scroll1 %"
echo "  scrolling a long name (route 2 from section 2, no settings file), 4x zoom: $scroll4 %"
echo "  idle, no route:                                   $idle %"
echo "  a short name standing still (route 1):            $still %"
}
[ "$only" = cpu ] || [ "$only" = fix ] || {
echo "Exec to the painted panel, median of 10 runs:"
echo "  FD-630:                 $startup ms"
echo "  trivial Qt window:      $baseline ms ($(awk -v a="$startup" -v b="$baseline" 'BEGIN {printf "%.1f", a / b}')x)"
}
if [ -z "$only" ] || [ "$only" = fix ]; then
  echo "To the panel's changed pixels (stop name and fares), one step each:"
  echo "  a position fix (SetPosition on the session bus), $fix_n steps: median $fix_p50 ms, 90 % $fix_p90 ms, 99 % $fix_p99 ms, slowest $fix_max ms"
  echo "  a click of データ送り (XTEST),                     $click_n steps: median $click_p50 ms, 90 % $click_p90 ms, 99 % $click_p99 ms, slowest $click_max ms"
fi
