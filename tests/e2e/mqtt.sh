#!/usr/bin/env bash
# End-to-end on a real Mosquitto: a leader and two followers (one started late), each
# on an X server of its own; commands by mosquitto_pub, state, events, online and
# replies read with mosquitto_sub; the followers' panels compared with the leader's
# byte by byte after each step; the broker killed and started again; the leader
# killed (its last will); a broker with a password file.
set -u
exe=${1:?usage: mqtt.sh FD-630 XDUMP FD-CTL}
xdump=${2:?usage: mqtt.sh FD-630 XDUMP FD-CTL}
ctl=${3:?usage: mqtt.sh FD-630 XDUMP FD-CTL}
broker_exe=$(command -v mosquitto || echo /usr/sbin/mosquitto)
[ -x "$broker_exe" ] && command -v mosquitto_pub >/dev/null || { echo "mosquitto missing: skipped"; exit 0; }

run=$(mktemp -d)
pids=()
fail() {
    echo "FAIL: $*"
    for f in "$run"/*/log "$run"/broker.log; do [ -f "$f" ] && { echo "== $f"; tail -n 20 "$f"; }; done
    exit 1
}
cleanup() { for p in "${pids[@]}" ${bpid:-}; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$run"; }
trap cleanup EXIT

# An X server of its own for each simulator: every panel is at the top left of its screen.
. "$(dirname "$0")/xvfb.sh"
xserver() {
    xvfb_start -screen 0 1024x768x24 || fail "Xvfb did not start"
    pids+=($XVFB_PID)
    echo "$XVFB_DISPLAY" >"$run/$1.display"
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
broker_start() {
    "$broker_exe" -c "$run/broker.conf" >>"$run/broker.log" 2>&1 & bpid=$!
    for _ in $(seq 100); do mosquitto_pub -p "$port" "${login[@]}" -t probe -m x 2>/dev/null && return; sleep 0.1; done
    fail "the broker did not start"
}
broker_kill() { kill -9 "$bpid" 2>/dev/null; wait "$bpid" 2>/dev/null; bpid=; }
pub() { mosquitto_pub -p "$port" "${login[@]}" -q 1 -t fd630/bus1/command -m "$1" || fail "cannot publish '$1'"; }
retained() { mosquitto_sub -p "$port" "${login[@]}" -t "fd630/bus1/$1" -C 1 -W 3 2>/dev/null; }
wait_state() {   # pattern
    for _ in $(seq 150); do case $(retained state) in *$1*) return 0 ;; esac; sleep 0.1; done
    fail "the state never matched $1: $(retained state)"
}

# A simulator in a folder of its own, with its settings and route 1 beside it.
start() {   # name display options...
    local name=$1 disp=$2
    shift 2
    mkdir -p "$run/$name"
    cp "$exe" "$run/$name/FD-630"
    touch "$run/$name/FD-630.portable"
    cp "$(dirname "$0")/../../samples/data/1.hy3" "$run/$name/"
    (cd "$run/$name" && DISPLAY=$disp exec ./FD-630 "$@" >"$run/$name/log" 2>&1) &
    pids+=($!)
    eval "${name}_pid=$!"
}
panel() { DISPLAY=$1 "$xdump" 0 0 523 240; }
# The follower's panel equals the leader's, within a few seconds on a loaded machine (the clock may tick between the two reads).
same_panels() {   # follower display, what
    for _ in $(seq 60); do
        panel "$(display lead)" >"$run/lead.rgb"
        panel "$1" >"$run/follow.rgb"
        cmp -s "$run/lead.rgb" "$run/follow.rgb" && return 0
        sleep 0.1
    done
    fail "$2: the follower's panel differs from the leader's ($(cmp "$run/lead.rgb" "$run/follow.rgb" | head -n 1))"
}

xserver lead
xserver f1
xserver f2
broker_conf
broker_start
url="mqtt://127.0.0.1:$port/bus1"

start lead "$(display lead)" --mqtt "$url"
for _ in $(seq 300); do [ "$(retained online)" = 1 ] && break; sleep 0.1; done
[ "$(retained online)" = 1 ] || fail "online is not 1"
start f1 "$(display f1)" --follow "$url"
mosquitto_sub -p "$port" -t fd630/bus1/reply >"$run/replies" & pids+=($!)
mosquitto_sub -p "$port" -t fd630/bus1/event >"$run/events" & pids+=($!)
sleep 0.5

pub "route 1 4"
wait_state '"lamp_test":true'
same_panels "$(display f1)" "the lamp test"
wait_state '"stop_name":"市民体育館前","stop_number":4'
same_panels "$(display f1)" "stop 4"
grep -q '"command":"route 1 4","ok":true' "$run/replies" || fail "no reply to route 1 4: $(cat "$run/replies")"
grep -q '"event":"stop"' "$run/events" || fail "no stop event: $(cat "$run/events")"
grep -q '"event":"lamp_test"' "$run/events" || fail "no lamp test event: $(cat "$run/events")"

# MQTT 5: the answer on the response topic asked for, with the correlation data.
mosquitto_sub -V mqttv5 -p "$port" -t answers/me -C 1 -W 5 -F '%t %D %p' >"$run/answer" & sub=$!
sleep 0.3
mosquitto_pub -V mqttv5 -p "$port" -q 1 -t fd630/bus1/command -m next \
    -D publish response-topic answers/me -D publish correlation-data id-1 || fail "cannot publish with a response topic"
wait $sub
grep -q '^answers/me id-1 {"command":"next","ok":true,"reason":""}$' "$run/answer" || fail "the MQTT 5 answer: $(cat "$run/answer")"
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

pub "backlight on2"
pub "fly"
wait_state '"backlight":"on2"'
same_panels "$(display f1)" "backlight on2"
for _ in $(seq 30); do grep -q '"command":"fly","ok":false' "$run/replies" && break; sleep 0.1; done
grep -q '"command":"fly","ok":false' "$run/replies" || fail "no refusal of 'fly': $(cat "$run/replies")"

# The broker away: the simulator runs on, then reconnects and publishes its state again.
broker_kill
sleep 1
kill -0 "$lead_pid" 2>/dev/null || fail "the leader ended without the broker"
broker_start
wait_state '"stop_number":5'
[ "$(retained online)" = 1 ] || fail "online is not 1 after the broker came back"
# A command sent before the leader has subscribed again is lost: sent again only when
# the stop did not move within a few seconds, so that it never steps twice.
for _ in $(seq 10); do
    mosquitto_pub -p "$port" -q 1 -t fd630/bus1/command -m next
    moved=
    for _ in $(seq 30); do
        case $(retained state) in *'"stop_number":5,'*|*'"stop_number":5}'*) sleep 0.1 ;; *) moved=1; break ;; esac
    done
    [ -n "$moved" ] && break
done
wait_state '"stop_number":6'
same_panels "$(display f1)" "stop 6 after the broker came back"

# Killed and started again 20 times in a row: the state is there again every time.
for i in $(seq 19); do
    broker_kill
    broker_start
    wait_state '"stop_number":6'
done
[ "$(retained online)" = 1 ] || fail "online is not 1 after 20 restarts of the broker"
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

# The leader killed: the broker tells with its last will.
kill -9 "$lead_pid"
for _ in $(seq 300); do [ "$(retained online)" = 0 ] && break; sleep 0.1; done
[ "$(retained online)" = 0 ] || fail "online is not 0 after the leader was killed"
kill -0 "$f1_pid" 2>/dev/null || fail "the follower ended with the leader"
err=$("$ctl" --mqtt "$url" next 2>&1); rc=$?
[ $rc = 1 ] && case $err in *"no simulator leads"*) true ;; *) false ;; esac || fail "fd-ctl without a leader: $rc $err"

# A broker with a password file: a wrong password is one line and the simulator goes on.
for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
broker_kill
pids=()
xserver lead
mosquitto_passwd -c -b "$run/passwords" driver s3cret >/dev/null || fail "mosquitto_passwd failed"
broker_conf "$run/passwords"
login=(-u driver -P s3cret)
broker_start
rm -rf "$run/lead"
start lead "$(display lead)" --mqtt "mqtt://driver:wrong@127.0.0.1:$port/bus1"
sleep 2
kill -0 "$lead_pid" 2>/dev/null || fail "the simulator ended on a wrong password"
n=$(grep -c mqtt "$run/lead/log")
[ "$n" = 1 ] || fail "a wrong password gave $n lines: $(cat "$run/lead/log")"
grep -q "refused the connection" "$run/lead/log" || fail "a wrong password says: $(grep mqtt "$run/lead/log")"
grep -q wrong "$run/lead/log" && fail "the password is shown: $(grep mqtt "$run/lead/log")"
kill "$lead_pid"; wait "$lead_pid" 2>/dev/null
rm -rf "$run/lead"
start lead "$(display lead)" --mqtt "mqtt://driver:s3cret@127.0.0.1:$port/bus1"
for _ in $(seq 300); do [ "$(retained online)" = 1 ] && break; sleep 0.1; done
[ "$(retained online)" = 1 ] || fail "online is not 1 with the right password"
pub "route 1 2"
wait_state '"stop_number":2'
echo "ok"
