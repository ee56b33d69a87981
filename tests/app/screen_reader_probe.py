#!/usr/bin/python3
"""What a screen reader finds in a running program, through AT-SPI (pyatspi), as Orca reads it.

  screen_reader_probe.py tree APP
      Prints one JSON line: every window of the application whose process id is APP, each with its
      role and name, and every combo box in it with its name, its text and the names of its labels.
  screen_reader_probe.py listen APP SECONDS
      Registers for the events a screen reader speaks from (name changes, announcements, alerts,
      notifications shown), prints "listening" once registered, then prints one JSON line per event
      from the application until SECONDS have passed or standard input is closed.
"""
import json
import sys

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def text_of(obj):
    try:
        text = obj.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return None


def labels_of(obj):
    names = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                names.append(relation.getTarget(i).name)
    return names


def combo_boxes(obj, found, depth=0):
    if depth > 30:
        return
    for child in obj:
        if child is None:
            continue
        if child.getRole() == pyatspi.ROLE_COMBO_BOX:
            edit = None
            for part in child:
                if part is not None and part.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
                    edit = part
            found.append({
                "name": child.name,
                "text": text_of(edit) if edit is not None else None,
                "labels": labels_of(child),
                "editName": edit.name if edit is not None else None,
            })
        combo_boxes(child, found, depth + 1)


def tree(pid):
    app = application(pid)
    if app is None:
        print(json.dumps({"error": "no application with process id %d" % pid}))
        return 1
    windows = []
    for window in app:
        if window is None:
            continue
        boxes = []
        combo_boxes(window, boxes)
        windows.append({"role": window.getRoleName(), "name": window.name,
                        "showing": window.getState().contains(pyatspi.STATE_SHOWING),
                        "comboBoxes": boxes})
    print(json.dumps({"windows": windows}))
    return 0


EVENTS = [
    "object:property-change:accessible-name",
    "object:announcement",
    "object:state-changed:showing",
    "window:create",
]


def listen(pid, seconds):
    from gi.repository import GLib

    def on_event(event):
        try:
            source = event.source
            if source is None or source.get_process_id() != pid:
                return
            print(json.dumps({"type": event.type, "role": source.getRoleName(), "name": source.name,
                              "detail1": event.detail1,
                              "value": event.any_data if isinstance(event.any_data, str) else None}),
                  flush=True)
        except Exception as error:  # an object gone by the time it is asked about
            print(json.dumps({"type": event.type, "error": str(error)}), flush=True)

    for kind in EVENTS:
        pyatspi.Registry.registerEventListener(on_event, kind)

    def stop(*_):
        pyatspi.Registry.stop()
        return False

    GLib.timeout_add(int(seconds * 1000), stop)
    GLib.io_add_watch(sys.stdin, GLib.IO_HUP | GLib.IO_IN, stop)
    # Registered with the registry once the main loop runs: say so from inside it.
    GLib.idle_add(lambda: print("listening", flush=True) and False)
    pyatspi.Registry.start()
    return 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "tree":
        return tree(int(sys.argv[2]))
    if len(sys.argv) >= 4 and sys.argv[1] == "listen":
        return listen(int(sys.argv[2]), float(sys.argv[3]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
