#!/usr/bin/python3
"""Drives a route of a running simulator from its start stop to its last one and
prints every event on the way, with the simulator's time.

    drive-route.py ROUTE [SECTION] [--instance NAME]

Needs python3-dbus and python3-gi (Debian packages).
"""
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

INTERFACE = "jp.fd630.Console1"


def main(argv):
    words = [a for a in argv if not a.startswith("--instance")]
    service = "jp.fd630.Simulator"
    for a in argv:
        if a.startswith("--instance="):
            service += "." + a.split("=", 1)[1]
    if not words or len(words) > 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    route, section = words[0], (words[1] if len(words) > 1 else "")

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    console = dbus.Interface(bus.get_object(service, "/Console"), INTERFACE)
    loop = GLib.MainLoop()
    start = {}
    result = {"exit": 0}
    sent = {}  # id -> the command's words

    def at(time_ms):
        start.setdefault("ms", int(time_ms))
        return "%7.3f s" % ((int(time_ms) - start["ms"]) / 1000)

    def send(words, method, *args):
        command_id, place = getattr(console, method)(*args)
        sent[int(command_id)] = words
        ahead = " (%d ahead)" % place if place else ""
        print("sent     %s as command %d%s" % (words, command_id, ahead))

    def on_state(state):
        if state["stop_number"] and not state["busy"]:
            print("%s  panel: stop %d/%d %s, fare %s" % (
                at(state["time_ms"]), state["stop_number"], state["stop_count"],
                state["stop_name"], state["fares"][0] or "-"))

    def on_done(command_id, ok, reason, time_ms):
        words = sent.pop(int(command_id), None)
        if words is None:
            return  # another caller's command
        print("%s  done: %s%s" % (at(time_ms), words, "" if ok else " refused: " + reason))
        if not ok:
            result["exit"] = 1
            loop.quit()
            return
        state = console.State()
        if state["stop_number"] < state["stop_count"]:
            send("next", "Next")
        else:
            loop.quit()

    bus.add_signal_receiver(on_state, "StateChanged", INTERFACE, service, "/Console")
    bus.add_signal_receiver(on_done, "CommandDone", INTERFACE, service, "/Console")
    try:
        # Keyed in on the console's keypad, then リセット: the lamp test, then the start stop.
        send("route %s %s" % (route, section), "SetRoute", route, section)
    except dbus.DBusException as e:
        print("refused: %s" % e.get_dbus_message(), file=sys.stderr)
        return 1
    loop.run()
    return result["exit"]


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
