"""Measures the Linux edition against its bare yardstick and prints the table (run by scripts/bench.sh).

Mirvane runs as the page driver: the program's own launch sequence, window, view and bridge, on a
page of the bench's own. The yardstick is bare_webkit from the same build (bench/linux/). Both run
on one private desktop (Xvfb, a session bus), each with a home folder of its own that is kept
across its runs, as a user's is; one program at a time, taking turns; pages come from 127.0.0.1.
Every figure is taken from outside the programs, the same way for both: the bench's clock when it
starts a process, the time the page's first script reports, and /proc.
"""

import argparse
import collections
import os
import platform
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, ".."), os.path.join(HERE, "..", "..", "tests", "linux"),
                os.path.join(HERE, "..", "..", "tests", "pages")]
from harness import Desktop, descendants  # noqa: E402
from measure import in_turn, ratio_text, spread  # noqa: E402
from server import PageServer  # noqa: E402
from waiting import wait_for  # noqa: E402


class Contender:
    """One of the two programs on the bench's desktop, with a home folder of its own."""

    def __init__(self, desktop, pages, name, program):
        self.pages, self.program = pages, program
        home = os.path.join(desktop.folder, name)
        os.mkdir(home)
        self.env = desktop.environment(HOME=home)
        self.log = os.path.join(desktop.folder, name + ".log")

    def start(self, page):
        """Starts the program on `page`; returns the process and when it was started (ms since the epoch)."""
        self.pages.forget()
        with open(self.log, "ab") as log:
            started = time.time() * 1000
            process = subprocess.Popen([self.program, self.pages.url(page)], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT)
        return process, started


def family(process):
    """The process ids of the program and all its helpers: web, network, their sandboxes."""
    return [process.pid] + [pid for pid, _ in descendants(process.pid)]


def end(process):
    """Ends the program and waits until all its processes are gone, so none weighs on the next run."""
    members = family(process)
    process.terminate()
    process.wait(timeout=30)
    wait_for(lambda: not any(os.path.exists(f"/proc/{pid}") for pid in members), 30, "the helper processes to end")


def cpu_milliseconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def cpu_times(process):
    """The CPU time of the program and each of its helpers so far, by process id."""
    return {pid: cpu_milliseconds(pid) for pid in family(process)}


def cpu_used(process, before):
    """The CPU time the program and its helpers have used since `before` (ms)."""
    return sum(used - before.get(pid, 0) for pid, used in cpu_times(process).items())


def mebibytes(pid):
    """The process's private pages (USS) and its proportional set size (PSS: the private pages and
    its share of those it shares with any process, on this machine's other programs too)."""
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        sizes = {line.split(":")[0]: int(line.split()[1]) / 1024 for line in rollup if line.endswith("kB\n")}
    return sizes["Private_Clean"] + sizes["Private_Dirty"], sizes["Pss"]


def startup(contender):
    """Process started -> the page's first script, which runs once the first load is committed."""
    process, started = contender.start("started.html")
    try:
        return contender.pages.report("started") - started
    finally:
        end(process)


def round_trips(contender, count):
    """Requests per second, the page sending each once the one before has been answered, and the
    CPU time all the program's processes use per request (µs)."""
    process, _ = contender.start(f"roundtrips.html?count={count}")
    try:
        contender.pages.report("measuring")
        before = cpu_times(process)
        rate = contender.pages.report("roundtrips", timeout=600)
        return rate, cpu_used(process, before) * 1000 / count
    finally:
        end(process)


Rest = collections.namedtuple("Rest", "cpu private proportional names")


def at_rest(contender, seconds):
    """CPU time all the program's processes use over `seconds` once the page has loaded, and
    their memory at the end (USS, PSS); also the names of the processes counted."""
    process, _ = contender.start("started.html")
    try:
        contender.pages.report("started")
        time.sleep(2)  # the load completes and the engine settles
        before = cpu_times(process)
        time.sleep(seconds)
        cpu = cpu_used(process, before)
        private, proportional = (sum(sizes) for sizes in zip(*map(mebibytes, family(process))))
        names = sorted(name for _, name in descendants(process.pid))
        return Rest(cpu, private, proportional, names)
    finally:
        end(process)


def in_turns(runs, mirvane, bare, measure):
    """`runs` results of `measure` for each program, the one measured first alternating."""
    results = {mirvane: [], bare: []}
    for run in range(runs):
        for contender in (mirvane, bare) if run % 2 == 0 else (bare, mirvane):
            results[contender].append(measure(contender))
    return results[mirvane], results[bare]


def machine():
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")), "?")
    versions = subprocess.run(["pkg-config", "--modversion", "gtk4", "webkitgtk-6.0"], capture_output=True,
                              text=True).stdout.split()
    return f"{os.cpu_count()} x {model}, {platform.system()} {platform.release()}, GTK {versions[0]}, WebKitGTK {versions[1]}"


def load():
    return " ".join(f"{value:.2f}" for value in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="folder with pagedriver and bare_webkit")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--requests", type=int, default=10000)
    parser.add_argument("--idle-runs", type=int, default=3)
    parser.add_argument("--idle-seconds", type=int, default=10)
    args = parser.parse_args()

    desktop = Desktop()
    pages = PageServer(os.path.join(HERE, "www"))
    load_before = load()
    try:
        mirvane = Contender(desktop, pages, "mirvane", os.path.join(args.bin, "pagedriver"))
        bare = Contender(desktop, pages, "bare", os.path.join(args.bin, "bare_webkit"))
        rows = []

        ms = lambda v: f"{v:.1f} ms"
        # Start-up is the noisiest figure here and the quickest to take: twice as many pairs.
        figures, references, ratios = in_turn(2 * args.runs, lambda: startup(mirvane), lambda: startup(bare))
        rows.append(("start-up: process started -> the page's first script (first load committed)",
                     spread(figures, ms), "bare GTK 4 + WebKitGTK program: " + spread(references, ms),
                     ratio_text(ratios), "<= 1.05x"))

        trips, bare_trips = in_turns(args.runs, mirvane, bare, lambda contender: round_trips(contender, args.requests))
        for at, what, unit, target in ((0, f"bridge round trips in the engine, {args.requests:,} one after another",
                                        lambda v: f"{v:,.0f}/s", ">= 0.9x"),
                                       (1, "CPU time per round trip, all the processes", lambda v: f"{v:.0f} us", "-")):
            figures, references = [trip[at] for trip in trips], [trip[at] for trip in bare_trips]
            rows.append((what, spread(figures, unit), "bare script-message handler answering at once: " +
                         spread(references, unit), ratio_text([f / r for f, r in zip(figures, references)]), target))

        rest, bare_rest = in_turns(args.idle_runs, mirvane, bare, lambda contender: at_rest(contender, args.idle_seconds))
        mib = lambda v: f"{v:.1f} MiB"
        for field, what, target in (("private", "private pages (USS)", "<= 1.05x"), ("proportional", "PSS", "-")):
            memory, bare_memory = [getattr(r, field) for r in rest], [getattr(r, field) for r in bare_rest]
            rows.append((f"memory of all the processes, page loaded and idle: {what}", spread(memory, mib),
                         "bare program: " + spread(bare_memory, mib),
                         ratio_text([m / b for m, b in zip(memory, bare_memory)]), target))
        rows.append((f"idle CPU time over {args.idle_seconds} s, all the processes",
                     spread([r.cpu for r in rest], ms), "bare program: " + spread([r.cpu for r in bare_rest], ms),
                     "-", "0 within noise (10 ms ticks)"))
    finally:
        pages.stop()
        desktop.stop()

    print(f"Machine: {machine()}; load average (1, 5, 15 min) {load_before} before, {load()} after")
    print(f"Processes counted besides the UI process: Mirvane {', '.join(rest[-1].names)}; "
          f"bare {', '.join(bare_rest[-1].names)}")
    print(f"Runs: {args.runs} pairs (start-up: {2 * args.runs}, idle and memory: {args.idle_runs}); "
          "median (lowest-highest), ratio per pair.\n")
    header = ("figure", "Mirvane (page driver)", "reference", "ratio", "target")
    print("\n".join("| " + " | ".join(row) + " |" for row in (header, ("---",) * len(header), *rows)))


if __name__ == "__main__":
    main()
