"""Waiting for something outside the test to happen, by polling. Portable: the Windows page
driver and the page suite on Windows use it too."""
import os
import time

# A slower build of the program (the sanitizer build, whose allocator every library of the
# process goes through) stretches every deadline by this factor; what must not happen is
# watched for as long as ever.
SLOWNESS = float(os.environ.get("MIRVANE_TEST_SLOWNESS", "1"))


def wait_for(condition, timeout, what):
    """Polls `condition` until it returns something true, and returns that."""
    timeout *= SLOWNESS
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


def never(condition, duration, what):
    """Polls `condition` for `duration` seconds and fails as soon as it returns something true:
    the way to show that something does not happen."""
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        result = condition()
        if result:
            raise AssertionError(f"{what} happened: {result!r}")
        time.sleep(0.05)
