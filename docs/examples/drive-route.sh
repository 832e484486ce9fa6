#!/bin/sh
# Drives a route of a running simulator from its start stop to its last one,
# a stop every few seconds: drive-route.sh ROUTE [SECTION] [SECONDS]
set -e
ctl=${FD_CTL:-fd-ctl}
route=${1:?usage: drive-route.sh ROUTE [SECTION] [SECONDS]}
section=${2:-1}
pause=${3:-5}

# Keyed in on the console's keypad, then リセット: the lamp test runs for three seconds.
$ctl route "$route" "$section"
$ctl wait-stop "$section" --timeout 10

count=$($ctl state | sed -n 's|^stop: [0-9]*/||p')
stop=$section
while [ "$stop" -lt "$count" ]; do
    sleep "$pause"
    $ctl next
    stop=$((stop + 1))
    # After a synchronous stepping sound the stop shows when the sound ends.
    $ctl wait-stop "$stop" --timeout 30
    $ctl state | sed -n 's|^stop name: |now at |p'
done
