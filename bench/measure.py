"""Measures Mirvane.exe against its yardsticks and prints the table (run by scripts/bench.sh).

Every figure is taken several times, each time beside its reference in the same run, because
the machines are shared and noisy: the table gives medians with their spread (lowest-highest)
and the ratio of each run's pair. Wine runs use the Wine session whose environment the caller
exported (WINEPREFIX, DISPLAY, ...); program output goes to files, never pipes, because Wine's
background processes inherit it.
"""

import argparse
import json
import os
import platform
import re
import signal
import statistics
import subprocess
import time

WINE = "/usr/lib/wine/wine64"


def windows_path(path):
    """A Unix path as Wine's Z: drive sees it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def spread(values, unit_format):
    return f"{unit_format(statistics.median(values))} ({unit_format(min(values))}-{unit_format(max(values))})"


def ratio_text(ratios):
    return f"{statistics.median(ratios):.2f}x ({min(ratios):.2f}-{max(ratios):.2f})"


class Folder:
    """The bench's own folder: the program beside the runtime double, its profile, its files."""

    def __init__(self, root, bin_folder):
        self.root = os.path.abspath(root)
        os.makedirs(os.path.join(self.root, "Local"), exist_ok=True)
        for source, name in (("Mirvane.exe", "Mirvane.exe"), ("double/WebView2Loader.dll", "WebView2Loader.dll"),
                             ("bare_window.exe", "bare_window.exe"), ("plain_window.exe", "plain_window.exe")):
            with open(os.path.join(bin_folder, source), "rb") as src, open(os.path.join(self.root, name), "wb") as dst:
                dst.write(src.read())

    def path(self, name):
        return os.path.join(self.root, name)

    def fresh(self, name):
        path = self.path(name)
        if os.path.exists(path):
            os.remove(path)
        return path

    def start(self, program, environment):
        env = dict(os.environ, LOCALAPPDATA=windows_path(self.path("Local")), **environment)
        with open(self.path(program + ".out"), "wb") as out:
            return subprocess.Popen([WINE, self.path(program + ".exe")], stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, env=env)

    def mirvane(self, scenario, journal):
        return self.start("Mirvane", {"MIRVANE_DOUBLE_SCENARIO": scenario, "MIRVANE_DOUBLE_JOURNAL": journal})

    def bare(self, stamp):
        return self.start("bare_window", {"MIRVANE_BENCH_STAMP": windows_path(stamp)})


def journal_times(path, calls):
    """The t= of each journal line for one of `calls`, in order."""
    times = []
    with open(path, encoding="utf-8", errors="replace") as journal:
        for line in journal:
            parts = line.split(" ", 3)
            if len(parts) > 2 and parts[2] in calls:
                times.append(int(line.rsplit("t=", 1)[1]))
    return times


def wait_for(condition, seconds=30):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            raise TimeoutError("the program did not get there in time")
        time.sleep(0.01)


def stamp_time(path):
    with open(path) as stamp:
        return int(stamp.read().split("t=")[1])


def has_content(path):
    return os.path.exists(path) and os.path.getsize(path) > 0


def has_call(path, call):
    return os.path.exists(path) and bool(journal_times(path, {call}))


def end(process):
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=30)


def in_turn(runs, measure, reference):
    """`runs` pairs of figures, the one taken first alternating, and each pair's ratio. A
    first pair is not counted: it pays for reading the programs and Wine's DLLs from disk."""
    measure()
    reference()
    figures, references = [], []
    for run in range(runs):
        if run % 2:
            references.append(reference())
            figures.append(measure())
        else:
            figures.append(measure())
            references.append(reference())
    return figures, references, [f / r for f, r in zip(figures, references)]


def startup(folder, runs):
    """Process creation to the Navigate call, against process creation to the bare window shown."""

    def mirvane():
        journal = folder.fresh("startup-journal.txt")
        folder.mirvane("close=messages", journal).wait(timeout=60)
        return journal_times(journal, {"WebView.Navigate"})[0] / 1000

    def bare():
        stamp = folder.fresh("startup-stamp.txt")
        process = folder.bare(stamp)
        wait_for(lambda: has_content(stamp))
        end(process)
        return stamp_time(stamp) / 1000

    return in_turn(runs, mirvane, bare)


def throughput(folder, runs, count):
    """Page messages per second through the whole program: first message to the last answer."""
    requests = folder.path("requests.txt")
    with open(requests, "w") as out:
        for i in range(1, count + 1):
            out.write(f's:{{"id":{i},"method":"m","params":[{i}]}}\n')
    # The reference: as many messages the bridge turns away at once (not strings: no text),
    # so the program only fetches, echoes and logs them.
    rejected = folder.path("rejected.txt")
    with open(rejected, "w") as out:
        out.write(f"j:{0}\n" * count)

    def rate(messages):
        journal = folder.fresh("throughput-journal.txt")
        folder.mirvane(f"messages={windows_path(messages)};close=messages", journal).wait(timeout=600)
        first = journal_times(journal, {"WebMessageReceived"})[0]
        last = journal_times(journal, {"WebView.ExecuteScript", "WebView.PostWebMessageAsString"})[-1]
        return count / ((last - first) / 1e6)

    return in_turn(runs, lambda: rate(requests), lambda: rate(rejected))


def cpu_milliseconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def peak_mebibytes(pid):
    with open(f"/proc/{pid}/status") as status:
        return int(re.search(r"VmHWM:\s+(\d+) kB", status.read()).group(1)) / 1024


def idle(folder, runs, seconds):
    """CPU time each program uses while nothing happens, and its peak working set; the two
    programs sit side by side, so both see the same machine."""
    cpu, bare_cpu, memory, bare_memory = [], [], [], []
    for _ in range(runs):
        journal = folder.fresh("idle-journal.txt")
        stamp = folder.fresh("idle-stamp.txt")
        program = folder.mirvane("", journal)
        bare = folder.bare(stamp)
        try:
            wait_for(lambda: has_call(journal, "PageLoaded") and has_content(stamp))
            time.sleep(1)
            before = cpu_milliseconds(program.pid), cpu_milliseconds(bare.pid)
            time.sleep(seconds)
            cpu.append(cpu_milliseconds(program.pid) - before[0])
            bare_cpu.append(cpu_milliseconds(bare.pid) - before[1])
            memory.append(peak_mebibytes(program.pid))
            bare_memory.append(peak_mebibytes(bare.pid))
        finally:
            end(program)
            end(bare)
    return cpu, bare_cpu, memory, bare_memory


def bridge(bench, runs, out):
    """Native cost of one small page message, against parsing the same text into a document."""
    with open(out + ".log", "wb") as log:
        subprocess.run([bench, "--benchmark_filter=/small$", f"--benchmark_repetitions={runs}",
                        "--benchmark_min_time=0.2", f"--benchmark_out={out}", "--benchmark_out_format=json"],
                       check=True, stdout=log, stderr=subprocess.STDOUT)
    with open(out) as results:
        rows = [row for row in json.load(results)["benchmarks"] if row.get("run_type") == "iteration"]

    def times(prefix):
        return [row["real_time"] for row in rows if row["name"].startswith(prefix)]

    host, reference = times("handleMessage/small"), times("parseDocument/small")
    return host, reference, [h / r for h, r in zip(host, reference)]


def machine():
    model = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")), "?")
    wine = subprocess.run([WINE, "--version"], capture_output=True, text=True).stdout.strip()
    return f"{os.cpu_count()} x {model}, {platform.system()} {platform.release()}, {wine}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True,
                        help="folder with Mirvane.exe, bare_window.exe, plain_window.exe and double/")
    parser.add_argument("--bridge-bench", required=True)
    parser.add_argument("--work", required=True, help="a scratch folder")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--messages", type=int, default=10000)
    parser.add_argument("--idle-runs", type=int, default=3)
    parser.add_argument("--idle-seconds", type=int, default=10)
    args = parser.parse_args()

    folder = Folder(args.work, args.bin)
    ms = lambda v: f"{v:.1f} ms"
    rows = []

    size = os.path.getsize(folder.path("Mirvane.exe"))
    plain_size = os.path.getsize(folder.path("plain_window.exe"))
    rows.append(("size of the release exe", f"{size:,} B", f"plain window, same resources: {plain_size:,} B",
                 f"{size / plain_size:.2f}x", "<= 300,000 B"))

    mirvane, bare, ratios = startup(folder, args.runs)
    rows.append(("start-up under Wine: process created -> Navigate / bare window shown", spread(mirvane, ms),
                 "bare window: " + spread(bare, ms), ratio_text(ratios), "<= 1.15x"))

    host, reference, ratios = bridge(args.bridge_bench, args.runs, os.path.join(args.work, "bridge.json"))
    ns = lambda v: f"{v:.0f} ns"
    rows.append(("bridge, one small request, native (decode + reply script)", spread(host, ns),
                 "JSON reader's document parse: " + spread(reference, ns), ratio_text(ratios), "< 1000 ns"))

    answered, turned_away, ratios = throughput(folder, args.runs, args.messages)
    per_second = lambda v: f"{v:,.0f}/s"
    rows.append((f"bridge throughput under Wine, {args.messages:,} paced requests (echo, decode, queue, wake-up, reply)",
                 spread(answered, per_second), "same count turned away at once: " + spread(turned_away, per_second),
                 ratio_text(ratios), "-"))

    cpu, bare_cpu, memory, bare_memory = idle(folder, args.idle_runs, args.idle_seconds)
    rows.append((f"idle CPU time over {args.idle_seconds} s under Wine", spread(cpu, ms), "bare window: " + spread(bare_cpu, ms),
                 "-", "0 within noise (10 ms ticks)"))
    mib = lambda v: f"{v:.1f} MiB"
    rows.append(("peak working set under Wine (VmHWM of the process)", spread(memory, mib),
                 "bare window: " + spread(bare_memory, mib),
                 ratio_text([m / b for m, b in zip(memory, bare_memory)]), "-"))

    print(f"Machine: {machine()}")
    print(f"Runs: {args.runs} (idle: {args.idle_runs}); figures are median (lowest-highest), ratios per run pair.\n")
    print("| figure | Mirvane | reference | ratio | target |")
    print("| --- | --- | --- | --- | --- |")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
