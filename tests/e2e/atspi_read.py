#!/usr/bin/python3
"""Reads a running program's accessible tree from outside, over AT-SPI, as a
screen reader would.

  atspi_read.py focused PID         the focused object: "ROLE<TAB>NAME"
  atspi_read.py watch PID SECONDS   each focus announcement of the program
                                    for that long, one "ROLE<TAB>NAME" a line

Exits 1 when the program is not on the accessibility bus or (focused) when
nothing of it has the focus.
"""
import sys

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that left the bus meanwhile
            continue
    return None


def line(accessible):
    return "%s\t%s" % (accessible.getRoleName(), accessible.name)


def find_focused(node, depth=0):
    states = node.getState()
    if states.contains(pyatspi.STATE_FOCUSED):
        return node
    if depth > 60 or (depth > 0 and not states.contains(pyatspi.STATE_SHOWING)):
        return None
    for child in node:
        if child is None:
            continue
        hit = find_focused(child, depth + 1)
        if hit is not None:
            return hit
    return None


def focused(pid):
    app = application(pid)
    if app is None:
        print("no application with pid %d on the accessibility bus" % pid, file=sys.stderr)
        return 1
    hit = None
    for window in app:
        if window is not None:
            hit = find_focused(window)
            if hit is not None:
                break
    if hit is None:
        print("nothing focused in pid %d" % pid, file=sys.stderr)
        return 1
    print(line(hit), flush=True)
    return 0


def watch(pid, seconds):
    from gi.repository import GLib

    def on_focus(event):
        if event.detail1 != 1:
            return
        try:
            if event.source.get_process_id() == pid:
                print(line(event.source), flush=True)
        except Exception as error:  # the object went away before it was read
            print("unreadable focus event: %s" % error, file=sys.stderr)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() or False)
    # Ready once the listener is registered with the registry.
    print("watching", file=sys.stderr, flush=True)
    pyatspi.Registry.start()
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "focused":
        return focused(int(argv[2]))
    if len(argv) >= 4 and argv[1] == "watch":
        return watch(int(argv[2]), float(argv[3]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
