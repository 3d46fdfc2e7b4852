"""Reads the runtime double's journal (README.md beside this file) from Python."""
import collections
import json
import re

Entry = collections.namedtuple("Entry", "call items fault line")

_ITEM = re.compile(r'(\w+)=("(?:[^"\\]|\\.)*"|\S+)')


def read_journal(path):
    """The journal's entries in order; none while the file does not exist yet. A FAULT line is an
    entry with `fault` set."""
    try:
        with open(path, encoding="utf-8") as journal:
            lines = journal.read().splitlines()
    except FileNotFoundError:
        return []
    entries = []
    for line in lines:
        fault = line.startswith("FAULT ")
        # "[FAULT] <seq> <thread> <Call> key=value ..."
        fields = line.split(" ", 4 if fault else 3)[1 if fault else 0:]
        items = {key: json.loads(value) if value.startswith('"') else value
                 for key, value in _ITEM.findall(fields[3] if len(fields) > 3 else "")}
        entries.append(Entry(fields[2], items, fault, line))
    return entries
