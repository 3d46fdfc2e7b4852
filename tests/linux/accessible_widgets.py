"""Prints, as a JSON list, the host's own widgets that a screen reader finds (AT-SPI) in the
windows of the application whose process id is given, in the order of the tree: each as
[role, name, x, y, width, height, sensitive, window] (a label's name is its text; the window's
title, for a window's title), the box in its window's coordinates (within the window's frame, if
it has one), with GTK 4.8's
"push button" called a "button" as later releases call it, and so a "toggle button". Nodes inside a web document are left
out. With a role, a name, a window's title and an index after the process id, it instead activates that widget as a
screen reader does (its first action, a button's "click") and prints whether it could.
`accessible_widgets` and `press` run it for a test, in a process of its own."""
import json
import os
import subprocess
import sys


def _run(desktop, program, *arguments):
    found = subprocess.run(["/usr/bin/python3", os.path.abspath(__file__), str(program.process.pid), *arguments],
                           env=desktop.environment(), capture_output=True, text=True, timeout=60)
    if found.returncode != 0:
        raise AssertionError(f"reading the accessible widgets failed: {found.stderr}")
    return json.loads(found.stdout)


def accessible_widgets(desktop, program):
    """The widgets of `program`'s windows, as [role, name, x, y, width, height, sensitive, window]."""
    return _run(desktop, program)


def press(desktop, program, role, name, window, index=0):
    """Activates the widget of `program` in `role` named `name` in the window titled `window`
    (the first, or the one at `index` among them); whether there was one."""
    return _run(desktop, program, role, name, window, str(index))


def walk(node, found, nodes, window=""):
    try:
        role = node.get_role_name()
        if role == "document web":
            return found
        nodes.append(node)
        box = node.get_extents(Atspi.CoordType.WINDOW) if node.get_component_iface() else None
        sensitive = node.get_state_set().contains(Atspi.StateType.SENSITIVE)
        window = node.get_name() if role in ("frame", "dialog") else window
        name = node.get_name() or ""
        if not name and role == "label" and node.get_text_iface():
            name = node.get_text(0, -1)  # GTK 4.14 and later name a label by its text alone
        found.append([role.replace("push button", "button").replace("toggle button", "button"), name,
                      *((box.x, box.y, box.width, box.height) if box else (0, 0, 0, 0)), sensitive, window])
        children = [node.get_child_at_index(index) for index in range(node.get_child_count())]
    except GLib.Error:
        return found  # gone while the tree was read (a window closing)
    for child in children:
        if child:
            walk(child, found, nodes, window)
    return found


if __name__ == "__main__":
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib

    desktop = Atspi.get_desktop(0)
    found, nodes = [], []
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        try:
            ours = application and application.get_process_id() == int(sys.argv[1])
        except GLib.Error:
            continue
        if ours:
            walk(application, found, nodes)
    if len(sys.argv) == 2:
        print(json.dumps(found))
    else:
        role, name, window, index = sys.argv[2:6]
        # Those that can be activated: GTK names a menu button and the button inside it alike.
        matching = [node for node, widget in zip(nodes, found) if widget[:2] == [role, name] and widget[6] and
                    widget[7] == window and node.get_n_actions()]
        node = matching[int(index)] if int(index) < len(matching) else None
        print(json.dumps(bool(node and node.do_action(0))))
