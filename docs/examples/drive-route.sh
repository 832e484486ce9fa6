#!/bin/sh
# Drives a route of a running simulator from its start stop to its last one,
# a stop every few seconds: drive-route.sh ROUTE [SECTION] [SECONDS]
set -e
ctl=${FD_CTL:-fd-ctl}
route=${1:?usage: drive-route.sh ROUTE [SECTION] [SECONDS]}
section=${2:-1}
pause=${3:-5}

# Keyed in on the console's keypad, then リセット: fd-ctl returns once the three-second
# lamp test is over and the start stop is on the panel.
$ctl route "$route" "$section"

count=$($ctl state | sed -n 's|^stop: [0-9]*/||p')
stop=$section
while [ "$stop" -lt "$count" ]; do
    sleep "$pause"
    # Returns when the stop is on the panel (after a synchronous stepping sound, when it ends).
    $ctl next
    stop=$((stop + 1))
    $ctl state | sed -n 's|^stop name: |now at |p'
done
