"""Prints, as a JSON list, the texts of the labels that a screen reader finds in the windows of
the application whose process id is given, in the order of its widgets; with a role's name
after the process id (STATUS_BAR), those of the nodes in that role instead. A node's text is its
name or, where it has none, the text it shows (its Text interface): GTK 4.14 and later name no
status bar, and a screen reader reads a status bar's shown text.
`accessible_texts` runs it for a test, in a process of its own."""
import json
import os
import subprocess
import sys


def accessible_texts(desktop, program, role="LABEL"):
    """The texts of the nodes in `role` in `program`'s windows, as a screen reader reads them (AT-SPI)."""
    found = subprocess.run(["/usr/bin/python3", os.path.abspath(__file__), str(program.process.pid), role],
                           env=desktop.environment(), capture_output=True, text=True, timeout=60)
    if found.returncode != 0:
        raise AssertionError(f"reading the accessible texts failed: {found.stderr}")
    return json.loads(found.stdout)


def shown_text(node):
    """The text `node` shows, empty where it shows none."""
    return Atspi.Text.get_text(node, 0, -1) if node.get_text_iface() else ""


def names(node, role, found):
    try:
        own = node.get_role()
        name = (node.get_name() or shown_text(node)) if own == role else None
        children = [node.get_child_at_index(index) for index in range(node.get_child_count())]
    except GLib.Error:
        return found  # gone while the tree was read (a window closing): not on screen any more
    if name:
        found.append(name)
    for child in children:
        if child:
            names(child, role, found)
    return found


if __name__ == "__main__":
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib

    role = getattr(Atspi.Role, sys.argv[2] if len(sys.argv) > 2 else "LABEL")
    desktop = Atspi.get_desktop(0)
    found = []
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        try:
            ours = application and application.get_process_id() == int(sys.argv[1])
        except GLib.Error:
            continue  # an application that has ended since the desktop listed it
        if ours:
            names(application, role, found)
    print(json.dumps(found))
