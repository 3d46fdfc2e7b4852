"""Prints, as JSON, what a screen reader finds (AT-SPI) in the application whose process id is
given: its toolkit's version, and each node of its windows in the order of the tree as
[role, name, whether it is inside a web document]."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, in_document, found):
    role = node.get_role_name()
    found.append([role, node.get_name() or "", in_document])
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child:
            walk(child, in_document or role == "document web", found)
    return found


desktop = Atspi.get_desktop(0)
for index in range(desktop.get_child_count()):
    application = desktop.get_child_at_index(index)
    if application and application.get_process_id() == int(sys.argv[1]):
        print(json.dumps({"toolkit": application.get_toolkit_version(), "nodes": walk(application, False, [])}))
        break
else:
    print(json.dumps({"toolkit": None, "nodes": []}))
