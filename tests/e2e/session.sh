# Sourced by the end-to-end tests (and the live benchmark): a private desktop session.
#
# A private X server on a display number of its own.
#
# Xvfb's -displayfd picks a free number itself, but while it looks for one it binds,
# and then drops, the sockets of the servers already running on the numbers it
# passes: with several tests starting at once, the programs of the others then fail
# to connect ("Connection reset by peer", or the socket file gone). A number given
# explicitly and not in use (no lock file, no socket) is taken; if another test takes it
# at the same moment, the server's lock file decides and the loser tries the next.
#
# xvfb_start SCREEN-ARGS...: sets XVFB_PID and XVFB_DISPLAY (":N") once the server
# answers; the server's own messages go to $XVFB_LOG when set. Not to be called in
# $(...): the server must be the caller's own child.
xvfb_start() {
  local n pid
  n=$((200 + RANDOM % 700))
  for _ in $(seq 100); do
    # A number in use is not even tried: a second server's failed start can still
    # disturb the first one's socket.
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
      n=$((200 + (n - 200 + 1 + RANDOM % 7) % 700))
      continue
    fi
    # -noreset: without it the server starts afresh whenever its last client has gone (as
    # the check below does), and a client that connects meanwhile is refused.
    Xvfb ":$n" "$@" -nolisten tcp -noreset >>"${XVFB_LOG:-/dev/null}" 2>&1 &
    pid=$!
    for _ in $(seq 600); do
      kill -0 "$pid" 2>/dev/null || break
      # The lock file names the server that holds the number: ours, not one met there.
      if [ "$(cat "/tmp/.X$n-lock" 2>/dev/null | tr -d ' \n')" = "$pid" ] &&
         xdpyinfo -display ":$n" >/dev/null 2>&1; then
        XVFB_PID=$pid
        XVFB_DISPLAY=:$n
        return 0
      fi
      sleep 0.05
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    n=$((200 + (n - 200 + 1 + RANDOM % 7) % 700))
  done
  return 1
}

# xvfb_report PID DISPLAY: one line on how a server is, for a test's failure message.
xvfb_report() {
  echo "X server $2 (pid $1): $(kill -0 "$1" 2>/dev/null && echo running || echo gone)," \
       "socket: $(ls -l "/tmp/.X11-unix/X${2#:}" 2>&1)," \
       "lock: $({ tr -d ' \n' <"/tmp/.X${2#:}-lock"; } 2>&1)," \
       "xdpyinfo: $(xdpyinfo -display "$2" 2>&1 >/dev/null | head -n 1 || true)"
}

# no_session_bus DIR: no session bus, as on a machine without one. With no address at
# all libdbus forks dbus-launch to look for one (Qt's accessibility asks at the first
# label shown); under the sanitizers that child can hang in the allocator that another
# thread held at the fork, and the program waits for it forever.
no_session_bus() { export DBUS_SESSION_BUS_ADDRESS="unix:path=$1/no-session-bus"; }

# session_bus_start DIR: a session bus of the test's own; sets BUS_PID and exports its
# address. Not to be called in $(...).
session_bus_start() {
  rm -f "$1/bus"
  dbus-daemon --session --nofork --print-address=4 4>"$1/bus" 2>/dev/null &
  BUS_PID=$!
  for _ in $(seq 300); do grep -q '^unix:' "$1/bus" 2>/dev/null && break; sleep 0.1; done
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$1/bus")
  [ -n "$DBUS_SESSION_BUS_ADDRESS" ] || return 1
  export DBUS_SESSION_BUS_ADDRESS
}

# find_window TITLE: the id of the visible window of exactly that title, within 30 s.
find_window() {
  local w
  for _ in $(seq 300); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
