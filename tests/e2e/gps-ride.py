#!/usr/bin/env python3
"""Writes a route's stop positions and rides along it, for the position tests.

usage: gps-ride.py FOLDER STOPS
FOLDER/1pos.csv: STOPS stops due north, 400 m apart;
FOLDER/ride.nmea and FOLDER/ride.gpx: a ride that waits at the first stop, passes
the stops with a few metres of jitter, stands at a red light, jumps from the fifth
stop to past the eighth (a gap in the log) and goes on to the last stop; one fix a second.
"""
import math
import sys

R = 6371007.2
LAT0, LON0 = 35.681, 139.767
SPACING = 400


def at(north, east=0.0):
    lat = LAT0 + math.degrees(north / R)
    lon = LON0 + math.degrees(east / (R * math.cos(math.radians(lat))))
    return lat, lon


def nmea(body):
    x = 0
    for c in body:
        x ^= ord(c)
    return "$%s*%02X\r\n" % (body, x)


def ddmm(value, degrees):
    a = abs(value)
    d = int(a)
    return "%0*d%07.4f" % (degrees, d, (a - d) * 60)


folder, stops = sys.argv[1], int(sys.argv[2])
with open(folder + "/1pos.csv", "w") as f:
    f.write("stop,lat,lon\n")
    for k in range(stops):
        lat, lon = at(k * SPACING)
        f.write("%d,%.9f,%.9f\n" % (k + 1, lat, lon))

# Waiting at the first stop, longer than gpsd's reconnect interval (1 s) at the
# fastest pace the test replays it, so the ride never starts before the simulator listens.
ride = [0.0] * 40
north = 0.0
end = (stops - 1) * SPACING + 60
while north < end:
    north += 40
    if abs(north - 2 * SPACING - 200) < 1:
        ride += [north] * 6                        # a red light between stops 3 and 4
    if abs(north - 4 * SPACING - 40) < 1:
        north = 7 * SPACING + 100                  # the jump: past stop 8
    ride.append(north)
ride += [end] * 5

lines = []
gpx = ['<?xml version="1.0" encoding="UTF-8"?>',
       '<gpx version="1.1" creator="gps-ride" xmlns="http://www.topografix.com/GPX/1/1">',
       "<trk><trkseg>"]
for i, n in enumerate(ride):
    jitter = 5 * math.sin(i * 1.7)
    lat, lon = at(n + jitter, 3 * math.cos(i))
    s = 9 * 3600 + 12 * 60 + i
    t = "%02d%02d%02d.00" % (s // 3600, s // 60 % 60, s % 60)
    la, lo = ddmm(lat, 2), ddmm(lon, 3)
    lines.append(nmea("GPRMC,%s,A,%s,N,%s,E,20.0,0.0,010524,,,A" % (t, la, lo)))
    lines.append(nmea("GPGGA,%s,%s,N,%s,E,1,08,0.9,12.0,M,39.0,M,," % (t, la, lo)))
    gpx.append('<trkpt lat="%.9f" lon="%.9f"><time>2024-05-01T%02d:%02d:%02dZ</time></trkpt>'
               % (lat, lon, s // 3600, s // 60 % 60, s % 60))
gpx += ["</trkseg></trk></gpx>", ""]
with open(folder + "/ride.nmea", "w", newline="") as f:
    f.write("".join(lines))
with open(folder + "/ride.gpx", "w") as f:
    f.write("\n".join(gpx))
