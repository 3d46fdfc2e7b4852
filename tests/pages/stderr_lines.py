"""What the Windows page driver's standard error may hold: the program's own log lines, and the
lines of the WebView2 Runtime. The runtime's processes inherit the program's standard error and
write their warnings there in Chromium's format; those are not the program's to answer for, so
they are kept and shown, never counted against it. Any other line is a fault of the program."""
import re

LOG_LINE = re.compile(r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)")
# [pid:tid:MMDD/HHMMSS.mmm:LEVEL:file(line)] message; newer runtimes write file:line.
RUNTIME_LINE = re.compile(r"\[\d+:\d+:\d{4}/\d{6}\.\d{3}:[A-Z]+\d*:[^\s\[\]]+(?:\(\d+\)|:\d+)\] .*")


def split(text):
    """(the messages of the program's log lines, the runtime's lines) of standard error `text`;
    any other line fails the test."""
    messages, runtime, strange = [], [], []
    for line in text.splitlines():
        match = LOG_LINE.fullmatch(line)
        if match:
            messages.append(match.group(1))
        elif RUNTIME_LINE.fullmatch(line):
            runtime.append(line)
        else:
            strange.append(line)
    if strange:
        raise AssertionError(f"lines on standard error that are neither log lines nor the WebView2 Runtime's: "
                             f"{strange!r}")
    return messages, runtime
