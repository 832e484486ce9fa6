#!/usr/bin/env bash
# End-to-end on a real Mosquitto: a leader and two followers (one started late), each
# on an X server of its own; commands by mosquitto_pub, state, events, online and
# replies read with mosquitto_sub; the followers' panels compared with the leader's
# byte by byte after each step; the broker killed and started again; the leader
# killed (its last will); a broker with a password file, the right password kept in
# the simulator's view file.
# Every wait is on a condition, bounded in seconds (generous: a loaded machine, a
# sanitizer build); the lines "[N s] …" tell how far a run got and when.
set -u
exe=${1:?usage: mqtt.sh FD-630 XDUMP FD-CTL}
xdump=${2:?usage: mqtt.sh FD-630 XDUMP FD-CTL}
ctl=${3:?usage: mqtt.sh FD-630 XDUMP FD-CTL}
broker_exe=$(command -v mosquitto || echo /usr/sbin/mosquitto)
[ -x "$broker_exe" ] && command -v mosquitto_pub >/dev/null || { echo "mosquitto missing: skipped"; exit 0; }

run=$(mktemp -d)
sims=()      # the simulators, ended first
others=()    # X servers
subs=()      # subscribers
note() { echo "[$SECONDS s] $*"; }
fail() {
    echo "FAIL [$SECONDS s]: $*"
    for f in "$run"/*/log "$run"/broker.log "$run"/*.xvfb; do [ -f "$f" ] && { echo "== $f"; tail -n 20 "$f"; }; done
    for f in "$run"/*.display; do echo "== $(xvfb_report "$(cat "${f%.display}.pid")" "$(cat "$f")")"; done
    exit 1
}
# Ends a process within bounds: TERM, then KILL when it is still there after SECONDS.
end() {   # pid [seconds]
    kill "$1" 2>/dev/null || return 0
    local deadline=$((SECONDS + ${2:-20}))
    while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    kill -9 "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}
# The simulators before their X servers: one whose display goes first may hang in its exit.
end_sims() {
    for p in "${sims[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${sims[@]}"; do end "$p"; done
    sims=()
}
cleanup() {
    end_sims
    for p in "${subs[@]}" "${others[@]}" ${bpid:-}; do end "$p" 5; done
    rm -rf "$run"
}
trap cleanup EXIT
# within SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
within() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.1; done
}

# An X server of its own for each simulator: every panel is at the top left of its screen.
. "$(dirname "$0")/session.sh"
no_session_bus "$run"
xserver() {
    XVFB_LOG=$run/$1.xvfb xvfb_start -screen 0 1024x768x24 || fail "Xvfb did not start"
    others+=($XVFB_PID)
    echo "$XVFB_DISPLAY" >"$run/$1.display"
    echo "$XVFB_PID" >"$run/$1.pid"
}
display() { cat "$run/$1.display"; }

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
broker_conf() {   # [password file]
    {
        echo "listener $port 127.0.0.1"
        echo "persistence false"
        # As root the broker would change to its own user, who cannot read the test's files.
        [ "$(id -u)" = 0 ] && echo "user root"
        if [ -n "${1:-}" ]; then echo "allow_anonymous false"; echo "password_file $1"; else echo "allow_anonymous true"; fi
    } >"$run/broker.conf"
}
login=()
probe() { mosquitto_pub -p "$port" "${login[@]}" -t probe -m x 2>/dev/null; }
broker_start() {
    "$broker_exe" -c "$run/broker.conf" >>"$run/broker.log" 2>&1 & bpid=$!
    within 30 probe || fail "the broker did not start"
}
broker_kill() { kill -9 "$bpid" 2>/dev/null; wait "$bpid" 2>/dev/null; bpid=; }
pub() { mosquitto_pub -p "$port" "${login[@]}" -q 1 -t fd630/bus1/command -m "$1" || fail "cannot publish '$1'"; }
# The retained message of a topic; empty when there is none within a second.
retained() { mosquitto_sub -p "$port" "${login[@]}" -t "fd630/bus1/$1" -C 1 -W 1 2>/dev/null; }
is_retained() { [ "$(retained "$1")" = "$2" ]; }
state_matches() { case $(retained state) in *$1*) return 0 ;; esac; return 1; }
wait_state() {   # pattern
    within 60 state_matches "$1" || fail "the state never matched $1: $(retained state)"
}
wait_online() {   # 1 or 0, what
    within 120 is_retained online "$1" || fail "online is not $1 $2"
}
# A subscriber writing TOPIC to FILE, listening once a probe published there has come back.
listen() {   # topic file [mosquitto_sub options...]
    local topic=$1 file=$2
    shift 2
    mosquitto_sub -p "$port" "$@" -t "$topic" >"$file" &
    subs+=($!)
    heard() { mosquitto_pub -p "$port" -t "$topic" -m "probe-$topic" 2>/dev/null; grep -q "probe-$topic" "$file"; }
    within 60 heard || fail "no subscriber on $topic"
}
in_file() { grep -qs "$1" "$2"; }

# A simulator in a folder of its own, with its settings and route 1 beside it.
start() {   # name display options...
    local name=$1 disp=$2
    shift 2
    mkdir -p "$run/$name"
    cp "$exe" "$run/$name/FD-630"
    touch "$run/$name/FD-630.portable"
    cp "$(dirname "$0")/../../samples/data/1.hy3" "$run/$name/"
    (cd "$run/$name" && DISPLAY=$disp exec ./FD-630 "$@" >"$run/$name/log" 2>&1) &
    sims+=($!)
    eval "${name}_pid=$!"
}
panel() { DISPLAY=$1 "$xdump" 0 0 523 240; }
panels_equal() {
    panel "$(display lead)" >"$run/lead.rgb" && panel "$1" >"$run/follow.rgb" && cmp -s "$run/lead.rgb" "$run/follow.rgb"
}
# The follower's panel equals the leader's (the clock may tick between the two reads).
same_panels() {   # follower display, what
    within 60 panels_equal "$1" ||
        fail "$2: the follower's panel differs from the leader's ($(cmp "$run/lead.rgb" "$run/follow.rgb" | head -n 1))"
}

xserver lead
xserver f1
xserver f2
broker_conf
broker_start
url="mqtt://127.0.0.1:$port/bus1"
note "broker and X servers up"

start lead "$(display lead)" --mqtt "$url"
wait_online 1 "after the leader started"
start f1 "$(display f1)" --follow "$url"
listen fd630/bus1/reply "$run/replies"
listen fd630/bus1/event "$run/events"
note "leader online, follower started"

pub "route 1 4"
wait_state '"lamp_test":true'
same_panels "$(display f1)" "the lamp test"
wait_state '"stop_name":"市民体育館前","stop_number":4'
same_panels "$(display f1)" "stop 4"
within 30 in_file '"command":"route 1 4","ok":true' "$run/replies" || fail "no reply to route 1 4: $(cat "$run/replies")"
within 30 in_file '"event":"stop"' "$run/events" || fail "no stop event: $(cat "$run/events")"
in_file '"event":"lamp_test"' "$run/events" || fail "no lamp test event: $(cat "$run/events")"
note "route set, the follower in step"

# MQTT 5: the answer on the response topic asked for, with the correlation data.
listen answers/me "$run/answer" -V mqttv5 -F '%t %D %p'
mosquitto_pub -V mqttv5 -p "$port" -q 1 -t fd630/bus1/command -m next \
    -D publish response-topic answers/me -D publish correlation-data id-1 || fail "cannot publish with a response topic"
answered() { grep -q '^answers/me id-1 {"command":"next","ok":true,"reason":""}$' "$run/answer"; }
within 30 answered || fail "the MQTT 5 answer: $(cat "$run/answer")"
wait_state '"stop_number":5'
same_panels "$(display f1)" "stop 5"

# fd-ctl through the broker: the outcome, the console's refusal, the state.
"$ctl" --mqtt "$url" back || fail "fd-ctl --mqtt back failed"
wait_state '"stop_number":4'
same_panels "$(display f1)" "fd-ctl back"
err=$("$ctl" --mqtt "$url" route 999 2>&1); rc=$?
[ $rc = 1 ] && [ "$err" = "fd-ctl: 指定した系統のデータがありません..." ] || fail "fd-ctl --mqtt route 999: $rc $err"
"$ctl" --mqtt "$url" next || fail "fd-ctl --mqtt next failed"
case $("$ctl" --mqtt "$url" state --json) in *'"stop_number":5'*) ;; *) fail "fd-ctl --mqtt state: $("$ctl" --mqtt "$url" state --json)" ;; esac
# A broker address that refuses at once: one line and exit 1, not a wait for good.
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
err=$(timeout 20 "$ctl" --mqtt "mqtt://127.0.0.1:$closed/bus1" next 2>&1); rc=$?
[ $rc = 1 ] && [ "$err" = "fd-ctl: mqtt: cannot reach mqtt://127.0.0.1:$closed/bus1 (Connection refused)" ] ||
    fail "fd-ctl --mqtt to a closed port: $rc $err"
note "fd-ctl done"

pub "backlight on2"
pub "fly"
wait_state '"backlight":"on2"'
same_panels "$(display f1)" "backlight on2"
within 30 in_file '"command":"fly","ok":false' "$run/replies" || fail "no refusal of 'fly': $(cat "$run/replies")"

# The broker away: the simulator runs on, then reconnects and publishes its state again.
broker_kill
sleep 1
kill -0 "$lead_pid" 2>/dev/null || fail "the leader ended without the broker"
broker_start
wait_state '"stop_number":5'
wait_online 1 "after the broker came back"
# Online again means subscribed again (the leader subscribes before it says so); still,
# a step is sent again only when the stop did not move, so that it never steps twice.
still_at_5() { case $(retained state) in *'"stop_number":5,'*|*'"stop_number":5}'*) return 0 ;; esac; return 1; }
moved() { ! still_at_5; }
for _ in 1 2 3; do
    pub next
    within 10 moved && break
done
wait_state '"stop_number":6'
same_panels "$(display f1)" "stop 6 after the broker came back"
note "the broker came back"

# Killed and started again 20 times in a row: the state is there again every time.
for i in $(seq 19); do
    broker_kill
    broker_start
    wait_state '"stop_number":6'
done
wait_online 1 "after 20 restarts of the broker"
note "20 restarts of the broker"
pub back
wait_state '"stop_number":5'
same_panels "$(display f1)" "stop 5 after 20 restarts of the broker"

# Started late: the current stop at once.
start f2 "$(display f2)" --follow "$url" --announce
same_panels "$(display f2)" "the follower started late"
pub "clear on"
wait_state '"cleared":true'
same_panels "$(display f1)" "clear on"
same_panels "$(display f2)" "clear on (second follower)"
note "the late follower in step"

# The leader killed: the broker tells with its last will.
kill -9 "$lead_pid"
wait_online 0 "after the leader was killed"
kill -0 "$f1_pid" 2>/dev/null || fail "the follower ended with the leader"
err=$("$ctl" --mqtt "$url" next 2>&1); rc=$?
[ $rc = 1 ] && case $err in *"no simulator leads"*) true ;; *) false ;; esac || fail "fd-ctl without a leader: $rc $err"
note "the will told"

# A broker with a password file: a wrong password is one line and the simulator goes on.
end_sims
for p in "${subs[@]}"; do end "$p" 5; done
subs=()
broker_kill
mosquitto_passwd -c -b "$run/passwords" driver s3cret >/dev/null || fail "mosquitto_passwd failed"
broker_conf "$run/passwords"
login=(-u driver -P s3cret)
broker_start
rm -rf "$run/lead"
start lead "$(display lead)" --mqtt "mqtt://driver:wrong@127.0.0.1:$port/bus1"
within 120 in_file "refused the connection" "$run/lead/log" || fail "a wrong password says: $(cat "$run/lead/log")"
sleep 1
kill -0 "$lead_pid" 2>/dev/null || fail "the simulator ended on a wrong password"
n=$(grep -c mqtt "$run/lead/log")
[ "$n" = 1 ] || fail "a wrong password gave $n lines: $(cat "$run/lead/log")"
grep -q wrong "$run/lead/log" && fail "the password is shown: $(grep mqtt "$run/lead/log")"
end "$lead_pid"
note "a wrong password refused"

# The right password in the view file: not used while others may read the file.
rm -rf "$run/lead"
mkdir -p "$run/lead"
printf '[Mqtt]\nUrl=mqtt://driver:s3cret@127.0.0.1:%s/bus1\n' "$port" >"$run/lead/FD-630.view.ini"
chmod 644 "$run/lead/FD-630.view.ini"
start lead "$(display lead)"
within 120 in_file "others may read it (mode 0644)" "$run/lead/log" || fail "a readable password file: $(cat "$run/lead/log")"
grep -q s3cret "$run/lead/log" && fail "the password is shown: $(cat "$run/lead/log")"
kill -0 "$lead_pid" 2>/dev/null || fail "the simulator ended on a readable password file"
end "$lead_pid"
chmod 600 "$run/lead/FD-630.view.ini"
start lead "$(display lead)"
wait_online 1 "with the right password from the view file"
pub "route 1 2"
wait_state '"stop_number":2'
note "the right password from the view file"
echo "ok"
