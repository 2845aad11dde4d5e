#!/usr/bin/python3
"""What a screen reader is told about one window of the program, read over AT-SPI.

    listen.py WINDOW-TITLE        prints the window's accessible tree: role, name, the labels
                                  that name it, and its description (the component name)
    listen.py --focus             prints what has the focus, as a reader announces it
    listen.py --await-notification TITLE SECONDS
                                  prints "listening", then waits for a window to be shown with
                                  the name TITLE, as a reader hears one appear, and prints how it
                                  is announced (role, name, description)

Run inside the session of the program (same D-Bus session, accessibility switched on).
"""
import sys
import time

import pyatspi


def labels_of(accessible):
    names = []
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                names.append(relation.getTarget(i).name)
    return names


def line_for(accessible):
    text = "%s \"%s\"" % (accessible.getRoleName(), accessible.name)
    labels = labels_of(accessible)
    if labels:
        text += " labelled by " + " / ".join("\"%s\"" % label for label in labels)
    if accessible.description:
        text += "  [%s]" % accessible.description
    return text


def walk(accessible, depth, out):
    out.append("  " * depth + line_for(accessible))
    role = accessible.getRole()
    # Composite controls are read as one.
    if role in (pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE,
                pyatspi.ROLE_LIST, pyatspi.ROLE_TREE, pyatspi.ROLE_MENU_BAR):
        return
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def program_windows():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is not None:
                yield window


def find_window(title, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        for window in program_windows():
            if window.name == title or window.name.startswith(title):
                return window
        time.sleep(0.3)
    return None


def focused():
    # The active window first: a window behind a dialog keeps its own focused child.
    windows = sorted(program_windows(),
                     key=lambda window: not window.getState().contains(pyatspi.STATE_ACTIVE))
    for window in windows:
        stack = [window]
        while stack:
            accessible = stack.pop()
            if accessible is None:
                continue
            if accessible.getState().contains(pyatspi.STATE_FOCUSED):
                # A widget whose focus proxy has the focus says it is focused too (a button box
                # for its default button): the reader announces the deepest one.
                inner = [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]
                inner = [child for child in inner
                         if child is not None and child.getState().contains(pyatspi.STATE_FOCUSED)]
                if not inner:
                    return accessible
                stack = inner
                continue
            stack.extend(accessible.getChildAtIndex(i) for i in range(accessible.childCount))
    return None


def await_shown(title, seconds):
    """What a reader is told when a window named TITLE appears: its "showing" state change.
    A screen reader reads a notification out on that event."""
    from gi.repository import GLib

    heard = []

    def on_showing(event):
        if event.detail1 != 1 or event.source is None:
            return
        try:
            if event.source.name == title:
                heard.append(line_for(event.source))
                pyatspi.Registry.stop()
        except Exception:  # the source may be gone already
            pass

    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    print("listening", flush=True)
    pyatspi.Registry.start()
    if not heard:
        print("nothing named \"%s\" appeared within %s s" % (title, seconds))
        return 1
    print("\n".join(heard))
    return 0


def main():
    if len(sys.argv) > 3 and sys.argv[1] == "--await-notification":
        return await_shown(sys.argv[2], float(sys.argv[3]))
    if len(sys.argv) > 1 and sys.argv[1] == "--focus":
        accessible = focused()
        print(line_for(accessible) if accessible else "nothing has the focus")
        return 0
    title = sys.argv[1]
    window = find_window(title)
    if window is None:
        print("no window \"%s\" on the accessibility bus" % title)
        return 1
    out = []
    walk(window, 0, out)
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
