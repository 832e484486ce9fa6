#!/usr/bin/env bash
# End-to-end: fd-edit on a private X server with a window manager, driven by real key presses.
# The chart dialog closed with OK leaves the file as it was; a cell typed and not committed is
# saved by Ctrl+S and asked about by Ctrl+Q; Save As of a bare name writes NAME.hy3.
set -u
editor=${1:?usage: editor.sh FD-EDIT SAMPLE.hy3}
sample=${2:?usage: editor.sh FD-EDIT SAMPLE.hy3}
fail() { echo "FAIL: $*"; [ -f "$run/log" ] && cat "$run/log"; exit 1; }

run=$(mktemp -d)
. "$(dirname "$0")/session.sh"
cleanup() { [ -n "${epid:-}" ] && kill "$epid" 2>/dev/null; [ -n "${wmpid:-}" ] && kill "$wmpid" 2>/dev/null
            kill $xpid 2>/dev/null; wait 2>/dev/null; rm -rf "$run"; }
trap cleanup EXIT
xvfb_start -screen 0 1280x1024x24 || fail "Xvfb did not start"
xpid=$XVFB_PID
export DISPLAY=$XVFB_DISPLAY
no_session_bus "$run"
export HOME=$run XDG_CONFIG_HOME=$run/config QT_QPA_PLATFORM=xcb
openbox >/dev/null 2>&1 & wmpid=$!
sleep 0.5

gone() { for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }
keys() { xdotool key --delay 60 "$@"; sleep 0.4; }
start() {   # start FILE TITLE
  "$editor" "$1" >"$run/log" 2>&1 & epid=$!
  win=$(find_window "$2") || fail "no window $2"
  xdotool windowactivate --sync "$win" 2>/dev/null; sleep 0.5
}

cp "$sample" "$run/1.hy3"
cp "$sample" "$run/orig.hy3"

# 1. 運賃 menu, 運賃表で入力, OK at once; then save and quit without a question.
start "$run/1.hy3" "運賃データエディタ - 1.hy3"
keys alt+r t
find_window "運賃表で入力" >/dev/null || fail "no chart dialog"
keys Return
xdotool search --onlyvisible --name "^運賃表で入力\$" >/dev/null 2>&1 && fail "the chart dialog stayed open"
find_window "運賃データエディタ - 1.hy3" >/dev/null || fail "the chart's OK marked the file changed"
keys ctrl+s
cmp -s "$run/1.hy3" "$run/orig.hy3" || fail "the chart dialog's OK changed the file"
keys ctrl+q
gone "$epid" || fail "an unchanged file asked before quitting"

# 2. Fare 1 of stop 3 typed, not committed, Ctrl+S: saved.
start "$run/1.hy3" "運賃データエディタ - 1.hy3"
keys Down Down Right Right 9 9 9 ctrl+s
find_window "運賃データエディタ - 1.hy3" >/dev/null || fail "not saved: the title still shows a change"
cmp -s "$run/1.hy3" "$run/orig.hy3" && fail "the typed fare was not saved"
python3 - "$run/1.hy3" <<'PY' || fail "fare 1 of stop 3 is not 999"
import struct, sys
b = open(sys.argv[1], 'rb').read()
pos = 2
for stop in range(3):
    (l,) = struct.unpack_from('<H', b, pos)
    if stop == 2:
        (fare,) = struct.unpack_from('<h', b, pos + 2 + l + 2)
        sys.exit(0 if fare == 999 else 1)
    pos += 2 + l + 2 + 300
PY
# Typed again and not committed, Ctrl+Q: the question comes; Escape keeps the editor open.
keys 5 ctrl+q
find_window "運賃データエディタ" >/dev/null || fail "Ctrl+Q with a cell being typed in did not ask"
keys Escape
kill -0 "$epid" 2>/dev/null || fail "Escape on the question closed the editor"
find_window "運賃データエディタ - 1.hy3\*" >/dev/null || fail "the typed value did not mark the file changed"

# 3. Save As a bare name: NAME.hy3.
keys ctrl+shift+s
dialog=$(find_window "名前を付けて保存") || fail "no Save As dialog"
keys ctrl+a
xdotool type --delay 60 "$run/21"; sleep 0.3
keys Return
for _ in $(seq 50); do [ -f "$run/21.hy3" ] && break; sleep 0.1; done
[ -f "$run/21.hy3" ] || fail "Save As of a bare name did not write 21.hy3"
[ -e "$run/21" ] && fail "Save As wrote a file without the suffix"
keys ctrl+q
gone "$epid" || fail "the editor did not quit after its save"
# 4. A termination signal with unsaved changes: a recovery copy, offered at the next open.
cp "$run/orig.hy3" "$run/1.hy3"
start "$run/1.hy3" "運賃データエディタ - 1.hy3"
keys Down Right Right 4 4 4 Return
kill -TERM "$epid"
gone "$epid" || fail "SIGTERM did not end the editor"
cmp -s "$run/1.hy3" "$run/orig.hy3" || fail "SIGTERM wrote the file itself"
[ -f "$run/1.hy3.recover" ] || fail "SIGTERM left no recovery copy"
"$editor" "$run/1.hy3" >"$run/log" 2>&1 & epid=$!
find_window "運賃データエディタ" >/dev/null || fail "the recovery copy was not offered"
keys Return
find_window "運賃データエディタ - 1.hy3\*" >/dev/null || fail "the recovered changes are not in the document"
kill -TERM "$epid"; gone "$epid" || fail "SIGTERM did not end the editor"

# 5. A stop's position typed in the last two columns (緯度, 経度) and saved beside the route.
cp "$run/orig.hy3" "$run/5.hy3"
start "$run/5.hy3" "運賃データエディタ - 5.hy3"
keys Down Down End 1 3 9 period 7 5 Return Up Left 3 5 period 6 8 Return ctrl+s
find_window "運賃データエディタ - 5.hy3" >/dev/null || fail "the position was not saved: the title still shows a change"
[ "$(cat "$run/5pos.csv" 2>/dev/null)" = "$(printf 'stop,lat,lon\n3,35.68,139.75')" ] \
  || fail "5pos.csv holds: $(cat "$run/5pos.csv" 2>/dev/null)"
cmp -s "$run/5.hy3" "$run/orig.hy3" || fail "a position changed the fare file"
keys ctrl+q
gone "$epid" || fail "the editor did not quit after its save"
echo "editor e2e: ok"
