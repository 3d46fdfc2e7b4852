"""Prints, as a JSON list, the texts of the labels that a screen reader finds in the windows of
the application whose process id is given, in the order of its widgets; with a role's name
after the process id (STATUS_BAR), the names of the nodes in that role instead."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

ROLE = getattr(Atspi.Role, sys.argv[2] if len(sys.argv) > 2 else "LABEL")


def names(node, found):
    if node.get_role() == ROLE and node.get_name():
        found.append(node.get_name())
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child:
            names(child, found)
    return found


desktop = Atspi.get_desktop(0)
found = []
for index in range(desktop.get_child_count()):
    application = desktop.get_child_at_index(index)
    if application and application.get_process_id() == int(sys.argv[1]):
        names(application, found)
print(json.dumps(found))
