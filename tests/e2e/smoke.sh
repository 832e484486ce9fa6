#!/usr/bin/env bash
# End-to-end: the real executable on a private X server. Finds both windows by
# their texts and checks where they are, their sizes and the panel's rounded corners.
set -u
exe=${1:?usage: smoke.sh FD-630 XPIXEL}
xpixel=${2:?usage: smoke.sh FD-630 XPIXEL XCLOSE}
xclose=${3:?usage: smoke.sh FD-630 XPIXEL XCLOSE}
fail() { echo "FAIL: $*"; exit 1; }

run=$(mktemp -d)
. "$(dirname "$0")/session.sh"
# The program ends before its X server, within bounds: a second signal ends it at once.
cleanup() {
  if [ -n "${apid:-}" ] && kill -0 "$apid" 2>/dev/null; then
    kill "$apid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$apid" 2>/dev/null || break; sleep 0.1; done
    kill "$apid" 2>/dev/null; sleep 0.2; kill -9 "$apid" 2>/dev/null
  fi
  kill $xpid 2>/dev/null; wait 2>/dev/null; rm -rf "$run"
}
trap cleanup EXIT
xvfb_start -screen 0 1280x1024x24 || fail "Xvfb did not start"
xpid=$XVFB_PID
export DISPLAY=$XVFB_DISPLAY
no_session_bus "$run"

cp "$exe" "$run/FD-630"
# Its settings beside it, as a build tree keeps them: never in the home folder.
touch "$run/FD-630.portable"
# The fare folder setting is empty at first: the current folder.
cp "$(dirname "$0")/../../samples/data/1.hy3" "$run/"
# Under a bare C locale, as a session without a UTF-8 locale has it: the windows still
# carry their titles for window managers and tools such as xdotool (WM_NAME).
(cd "$run" && exec env -u LANG -u LC_ALL -u LC_CTYPE -u LANGUAGE ./FD-630 >"$run/log" 2>&1) & apid=$!

panel=$(find_window "トルマリオ - 型番:FD-630") || { cat "$run/log"; fail "no panel window"; }
console=$(find_window "集中操作盤") || fail "no console window"
sleep 1
# The program's windows, by class and by process: the panel and the console only (the
# stop name's own window inside the panel is no top-level and carries no such names).
for by in "--class FD-630" "--pid $apid"; do
  found=$(xdotool search --onlyvisible $by 2>/dev/null | sort | tr '\n' ' ')
  [ "$found" = "$(printf '%s\n' "$panel" "$console" | sort | tr '\n' ' ')" ] || fail "search $by finds $found"
done

geometry() { xdotool getwindowgeometry --shell "$1"; }
eval "$(geometry "$panel" | sed 's/^/P_/')"
[ "$P_X" = 0 ] && [ "$P_Y" = 0 ] || fail "panel at $P_X,$P_Y, not 0,0"
[ "$P_WIDTH" = 523 ] && [ "$P_HEIGHT" = 240 ] || fail "panel is ${P_WIDTH}x$P_HEIGHT, not 523x240"

eval "$(geometry "$console" | sed 's/^/C_/')"
[ $((C_X + C_WIDTH)) = 1280 ] && [ $((C_Y + C_HEIGHT)) = 1024 ] || \
  fail "console ends at $((C_X + C_WIDTH)),$((C_Y + C_HEIGHT)), not at the screen's corner"
[ "$C_WIDTH" = 353 ] && [ "$C_HEIGHT" = 173 ] || fail "console is ${C_WIDTH}x$C_HEIGHT"

# The corner pixel is cut by the window region; the casing just inside it is the panel's.
inside=$("$xpixel" 3 3)
corner=$("$xpixel" 0 0)
[ "$inside" = "200 200 200" ] || fail "panel casing at (3,3) is $inside"
[ "$corner" != "$inside" ] || fail "the corner pixel is the panel's: the window region is missing"
# Dragging: the left button on the background moves the panel; on a fare digit or
# with the right button it does not.
drag() { xdotool mousemove "$1" "$2" mousedown "$3" mousemove $(($1 + 20)) $(($2 + 10)) \
         mousemove $(($1 + 50)) $(($2 + 30)) mouseup "$3"; sleep 0.5; }
drag 150 55 1
eval "$(geometry "$panel" | sed 's/^/P_/')"
[ "$P_X" = 0 ] && [ "$P_Y" = 0 ] || fail "a press on a fare digit moved the panel to $P_X,$P_Y"
drag 300 200 3
eval "$(geometry "$panel" | sed 's/^/P_/')"
[ "$P_X" = 0 ] && [ "$P_Y" = 0 ] || fail "the right button moved the panel to $P_X,$P_Y"
drag 300 200 1
eval "$(geometry "$panel" | sed 's/^/P_/')"
[ "$P_X" = 50 ] && [ "$P_Y" = 30 ] || fail "dragging the background moved the panel to $P_X,$P_Y, not 50,30"
# Route 1 from section 4 on the keypad: after the lamp test digits 4 to 6 get the
# fares of stop 4 (-1, 0, 0), digits 1 to 3 the lamp test's 0 (dark).
# Places are the layout's twips / 15, plus the console's position; the keypad frame
# is at (2, -4) and is in front at first.
click_console() { xdotool mousemove $((C_X + $1)) $((C_Y + $2)) click 1; sleep 0.2; }
key() { click_console $((2 + $1 / 15 + 15)) $((-4 + $2 / 15 + 13)); }
key 810 1815    # 系統
key 330 1395    # 1
key 1290 1815   # 区間
key 330 975     # 4
click_console $((2 + 330 / 15 + 46)) $((-4 + 2250 / 15 + 10))   # リセット
sleep 1
lamp=$("$xpixel" $((P_X + 130)) $((P_Y + 40)) 57 29 248 210 114)
[ "$lamp" -gt 100 ] || fail "no lamp test on fare digit 1 ($lamp lit pixels)"
sleep 3
first=$("$xpixel" $((P_X + 130)) $((P_Y + 40)) 57 29 248 210 114)
[ "$first" = 0 ] || fail "fare digit 1 shows $first lit pixels after the lamp test"
fare=$("$xpixel" $((P_X + 318)) $((P_Y + 40)) 57 29 248 210 114)
[ "$fare" -gt 10 ] && [ "$fare" -lt "$lamp" ] || fail "fare digit 4 shows $fare lit pixels for -1 (lamp $lamp)"
last=$("$xpixel" $((P_X + 444)) $((P_Y + 40)) 57 29 248 210 114)
[ "$last" = 0 ] || fail "fare digit 6 shows $last lit pixels for a fare of 0"
# The stop name (市民体育館前, standing still) fills its window: lit dots on grey, nothing else.
dots=$("$xpixel" $((P_X + 40)) $((P_Y + 23)) 35 192 255 255 0)
grey=$("$xpixel" $((P_X + 40)) $((P_Y + 23)) 35 192 128 128 128)
[ "$dots" -gt 100 ] && [ $((dots + grey)) = $((35 * 192)) ] ||
  fail "the stop-name window shows $dots lit and $grey grey pixels of $((35 * 192))"
# Keys on the console: → twice steps to stop 6, where ticket 5's fare (160) lights digit 5;
# PageUp goes back to stop 5, where it is 0 again.
digit5() { "$xpixel" $((P_X + 381)) $((P_Y + 40)) 57 29 248 210 114; }
xdotool windowfocus --sync "$console" 2>/dev/null
xdotool key Right Right
sleep 0.5
lit=$(digit5)
[ "$lit" -gt 10 ] || fail "after two → keys fare digit 5 shows $lit lit pixels, not a fare"
xdotool key Prior
sleep 0.5
lit=$(digit5)
[ "$lit" = 0 ] || fail "after PageUp fare digit 5 shows $lit lit pixels, not 0"

# Closing the console asks first; "いいえ" keeps the program, "はい" saves and ends it.
"$xclose" "$console"
ask=$(find_window "トルマリオの終了確認") || fail "no exit question"
xdotool windowfocus --sync "$ask" 2>/dev/null
xdotool key Escape
sleep 0.5
kill -0 $apid 2>/dev/null || fail "the program ended on いいえ"
[ -e "$run/FD-630.in4" ] && fail "the settings were written on いいえ"
"$xclose" "$console"
ask=$(find_window "トルマリオの終了確認") || fail "no exit question the second time"
xdotool windowfocus --sync "$ask" 2>/dev/null
xdotool key Return
for _ in $(seq 50); do kill -0 $apid 2>/dev/null || break; sleep 0.1; done
kill -0 $apid 2>/dev/null && fail "the program did not end on はい"
[ -s "$run/FD-630.in4" ] || fail "no settings file after はい"
size=$(stat -c %s "$run/FD-630.in4")
[ "$size" = 284 ] || fail "the default settings file is $size bytes, not 274 + the 10-byte date"
# ALSA's own error lines (no sound card here) stay out of the output; the engine's one line stays.
grep -q '^ALSA lib' "$run/log" && fail "ALSA printed its errors: $(grep -c '^ALSA lib' "$run/log") lines"
grep -q '^audio: ' "$run/log" || fail "no line saying which audio output is used"
# The passenger screen: the panel at twice its size, centred on the 1280 x 1024 screen.
# The stop name's own window moves with the panel's face.
(cd "$run" && exec ./FD-630 --fullscreen >"$run/log" 2>&1) & apid=$!
find_window "トルマリオ - 型番:FD-630" >/dev/null || { cat "$run/log"; fail "no panel on the passenger screen"; }
sleep 1.5
f=2 px=$(((1280 - 523 * 2) / 2)) py=$(((1024 - 240 * 2) / 2))
grey=$("$xpixel" $((px + 40 * f)) $((py + 23 * f)) $((35 * f)) $((192 * f)) 128 128 128)
dots=$("$xpixel" $((px + 40 * f)) $((py + 23 * f)) $((35 * f)) $((192 * f)) 255 255 0)
[ "$grey" -gt 0 ] && [ $((grey + dots)) = $((35 * f * 192 * f)) ] ||
  fail "on the passenger screen the stop-name window shows $dots lit and $grey grey pixels of $((35 * f * 192 * f))"
echo "e2e smoke: ok"
