#!/usr/bin/env python3
"""Start-up and memory of the program against the bare web engine and a browser's app window.

Every run starts one program on the fixture service's home page in a private desktop of
its own (Xvfb, openbox, D-Bus session) with a fresh HOME, so every profile is new:

  app       the program, in its end-to-end build (it trusts the fixture's certificate)
  floor     webkit_floor: one 1400 × 900 WebKitGTK window on the same address, nothing else
  chromium  Debian's chromium in app mode (--app=URL); left out when it is not installed

Renderings, for the app and the floor alike:
  cpu  the app left to its own choice (no GPU here: GTK's cairo renderer, WebKit's
       DMA-BUF renderer off); the floor told so explicitly
  gl   both told to use the GL paths: GSK_RENDERER=gl, WEBKIT_DISABLE_DMABUF_RENDERER=0

Figures per run, from exec (in the watcher, just before the program starts):
  first script  the page's first script reports to the fixture service (its receipt)
  load event    the page's load event reports to the fixture service
  visible       the page's background colour covers an area of the X screen
  PSS, distinct memory over the whole process tree once the page has loaded and the
                figures have settled (see tree_memory.cpp)

Runs are interleaved (one of every case per round); the first round is a warm-up and is
discarded. Each figure is the median over the rounds, with min and max; each ratio is
the median of one case over the median of its baseline, from the same run.
"""

import argparse
import json
import os
import queue
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))

import harness  # noqa: E402
from fixture import Fixture  # noqa: E402

PAGE_COLOUR = "f3efe6"  # the fixture home page's background (tests/e2e/site/site.css)
RENDERINGS = {
    "cpu": {"app": {}, "floor": {"GSK_RENDERER": "cairo", "WEBKIT_DISABLE_DMABUF_RENDERER": "1"}},
    "gl": {"app": {"GSK_RENDERER": "gl", "WEBKIT_DISABLE_DMABUF_RENDERER": "0"},
           "floor": {"GSK_RENDERER": "gl", "WEBKIT_DISABLE_DMABUF_RENDERER": "0"}},
}
TIMES = ("script", "loaded", "visible")
MEMORY = ("pss", "distinct")
LABELS = {"script": "first script", "loaded": "load event", "visible": "visible",
          "pss": "PSS", "distinct": "distinct pages"}


class TimedFixture(Fixture):
    """The fixture service, stamping each report with the moment it arrived."""

    def _add_report(self, report):
        report["received"] = time.monotonic()
        super()._add_report(report)


# --- processes ---------------------------------------------------------------------------

def process_table():
    table = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        table[int(entry.name)] = (int(stat[stat.rindex(")") + 2:].split()[1]), name)
    return table


def descendants(root, table=None):
    table = table or process_table()
    found, frontier = {}, {root}
    while frontier:
        frontier = {pid for pid, (parent, _) in table.items() if parent in frontier}
        found.update({pid: table[pid][1] for pid in frontier})
    return found


def desktop_services(table):
    """Processes that a desktop's D-Bus session started on the program's behalf: children
    of a dbus-daemon that this benchmark started."""
    buses = [pid for pid, (parent, name) in table.items() if parent == os.getpid() and name == "dbus-daemon"]
    return {pid: name for bus in buses for pid, name in descendants(bus, table).items()}


def x_server_kib(table):
    for pid, (parent, name) in table.items():
        if parent == os.getpid() and name == "Xvfb":
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Rss:"):
                    return int(line.split()[1])
    return 0


def gl_users(pids):
    """Names of the processes that have loaded a Mesa GL driver."""
    users = set()
    for pid, name in pids.items():
        try:
            maps = Path(f"/proc/{pid}/maps").read_text()
        except OSError:
            continue
        if "_dri.so" in maps or "libgallium" in maps:
            users.add(name)
    return sorted(users)


def end_tree(watcher):
    """Ends every process below the watcher (a subreaper), then the watcher itself ends."""
    for sig, wait in ((signal.SIGTERM, 10), (signal.SIGKILL, 10)):
        for pid in descendants(watcher.pid):
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        try:
            watcher.wait(wait)
            return
        except subprocess.TimeoutExpired:
            continue
    watcher.kill()
    watcher.wait()


# --- one run -----------------------------------------------------------------------------

class Bench:
    def __init__(self, programs, arguments):
        self.programs = programs
        self.arguments = arguments
        self.url = f"https://localhost:{programs['port']}/"
        self.chromium = None if arguments.no_chromium else shutil.which("chromium")

    def command(self, program, home):
        if program == "app":
            return [self.programs["app"]]
        if program == "floor":
            return [self.programs["floor"], self.url, str(Path(self.programs["cert_dir"]) / "fixture-cert.pem")]
        command = [self.chromium, f"--app={self.url}", f"--user-data-dir={home}/chromium-profile",
                   "--no-first-run", "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--ignore-certificate-errors", "--window-size=1400,900"]
        if os.geteuid() == 0:
            command.append("--no-sandbox")  # Chromium refuses to start as root with its sandbox
        return command

    def measure_tree(self, watcher, pss_only=False):
        table = process_table()
        pids = {**descendants(watcher.pid, table), **desktop_services(table)}
        tool = [self.programs["tree_memory"], *(["--pss-only"] if pss_only else []), *map(str, pids)]
        figures = json.loads(subprocess.run(tool, capture_output=True, text=True, check=True).stdout)
        figures["names"] = sorted(set(pids.values()))
        figures["gl"] = gl_users(pids)
        figures["x_server_kib"] = x_server_kib(table)
        return figures

    def settle(self, watcher):
        """Waits until the tree's PSS stops moving: three samples half a second apart
        within 1 % of each other, after a minimum pause and before a maximum."""
        time.sleep(self.arguments.settle)
        samples = []
        deadline = time.monotonic() + self.arguments.settle_max
        while True:
            samples.append(self.measure_tree(watcher, pss_only=True)["pss_kib"])
            last = samples[-3:]
            if len(last) == 3 and max(last) - min(last) <= 0.01 * max(last):
                return
            if time.monotonic() > deadline:
                return
            time.sleep(0.5)

    def run(self, fixture, program, rendering):
        env_extra = RENDERINGS[rendering][program] if program in ("app", "floor") else {}
        with harness.Desktop() as desktop:
            x_before = x_server_kib(process_table())
            first = fixture.report_count()
            watcher = subprocess.Popen(
                [self.programs["screen_watch"], "--colour", PAGE_COLOUR, "--timeout", "60", "--",
                 *self.command(program, desktop.home)],
                env={**desktop.env, **env_extra}, cwd=str(desktop.home), stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            lines = queue.Queue()
            threading.Thread(target=lambda: [lines.put(line.split()) for line in watcher.stdout], daemon=True).start()
            try:
                _, started, _ = lines.get(timeout=30)
                started = float(started)
                script = fixture.wait_report("script", timeout=60, after=first)["received"]
                loaded = fixture.wait_report("loaded", timeout=60, after=first)["received"]
                visible = lines.get(timeout=60)
                if visible[1] == "none":
                    raise RuntimeError(f"{program} ({rendering}): the page never became visible")
                self.settle(watcher)
                memory = self.measure_tree(watcher)
            finally:
                end_tree(watcher)
        return {
            "script": (script - started) * 1000,
            "loaded": (loaded - started) * 1000,
            "visible": (float(visible[1]) - started) * 1000,
            "pss": memory["pss_kib"] / 1024,
            "distinct": memory["distinct_pages"] * memory["page_kib"] / 1024 if memory["distinct_pages"] >= 0 else None,
            "processes": memory["processes"],
            "names": memory["names"],
            "gl": memory["gl"],
            "x_server": (memory["x_server_kib"] - x_before) / 1024,
        }


# --- figures -----------------------------------------------------------------------------

def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


def paired_ratios(runs, case, baseline, metric):
    """The case over its baseline round by round: runs of one round are seconds apart, so
    a change in the machine's load between rounds cancels out."""
    return summary([a[metric] / b[metric] for a, b in zip(runs[case], runs[baseline])
                    if a[metric] is not None and b[metric]])


def comparisons(cases, renderings):
    """(case, baseline, targets) rows; the browser's targets apply to the app's own choice."""
    rows = [(f"app {r}", f"floor {r}", {"script": 1.10, "visible": 1.10, "pss": 1.10, "distinct": 1.10})
            for r in renderings]
    if "chromium" in cases:
        rows += [(f"app {r}", "chromium", {"visible": 1.0, "distinct": 0.75} if r == "cpu" else {})
                 for r in renderings]
        rows += [(f"floor {r}", "chromium", {}) for r in renderings]
    return [row for row in rows if row[0] in cases and row[1] in cases]


def cell(s, digits=0):
    return "n/a" if not s else f"{s['median']:.{digits}f} [{s['min']:.{digits}f}–{s['max']:.{digits}f}]"


def report(runs, arguments, loads):
    cases = list(runs)
    metrics = TIMES + MEMORY
    print()
    print(f"start-up and memory: {arguments.runs} measured runs per case after {arguments.warmup} warm-up, "
          f"interleaved; median [min–max]")
    print(f"load averages (1, 5, 15 min): at start {loads[0]}, at end {loads[1]}; {os.cpu_count()} CPUs")
    print(f"{'case':<12}" + "".join(f"{LABELS[m] + (' ms' if m in TIMES else ' MiB'):>22}" for m in metrics))
    results = {case: {m: summary([r[m] for r in runs[case]]) for m in metrics} for case in cases}
    for case in cases:
        print(f"{case:<12}" + "".join(f"{cell(results[case][m]):>22}" for m in metrics))
    print()
    for case in cases:
        last = runs[case][-1]
        print(f"{case:<12} {last['processes']} processes ({', '.join(last['names'])}); "
              f"GL driver loaded in: {', '.join(last['gl']) or 'none'}; X server grew {last['x_server']:.0f} MiB")
    print()
    print("ratios: per round, case / baseline; median [min–max] over the rounds; "
          "'ok' or 'over' where a target applies")
    print(f"{'':<26}" + "".join(f"{LABELS[m]:>22}" for m in metrics))
    ratios = {}
    for case, baseline, targets in comparisons(cases, arguments.renderings):
        name = f"{case} / {baseline}"
        ratios[name] = {m: paired_ratios(runs, case, baseline, m) for m in metrics}
        row = f"{name:<26}"
        for metric in metrics:
            s = ratios[name][metric]
            mark = ""
            if s and metric in targets:
                mark = " ok" if s["median"] <= targets[metric] else " over"
            row += f"{cell(s, 2) + mark:>22}"
        print(row)
    print("targets: app / floor ≤ 1.10 for first script, visible and memory; against chromium, "
          "the app's own choice (cpu here): visible ≤ 1.00, distinct pages ≤ 0.75")
    return results, ratios


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--programs", required=True, help="programs.json from the build tree (bench/startup)")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--renderings", default="cpu,gl")
    parser.add_argument("--only", default="app,floor,chromium", help="which programs to run")
    parser.add_argument("--no-chromium", action="store_true")
    parser.add_argument("--settle", type=float, default=2.0, help="minimum seconds after load before memory")
    parser.add_argument("--settle-max", type=float, default=10.0)
    parser.add_argument("--output", help="write every run's figures here as JSON")
    parser.add_argument("--priority", type=int, default=0,
                        help="niceness of the benchmark and all it starts (negative needs root): on a machine "
                             "busy with other work, -5 keeps that work from widening the spread")
    parser.add_argument("--quick", action="store_true", help="one run of each case, CPU rendering only: checks that it works")
    arguments = parser.parse_args()
    if arguments.quick:
        arguments.runs, arguments.warmup, arguments.renderings = 1, 0, "cpu"
        arguments.settle, arguments.settle_max = 0.5, 3.0
    arguments.renderings = arguments.renderings.split(",")
    which = arguments.only.split(",")

    if arguments.priority:
        os.setpriority(os.PRIO_PROCESS, 0, arguments.priority)
    programs = json.loads(Path(arguments.programs).read_text())
    bench = Bench(programs, arguments)
    cases = [(f"{p} {r}", p, r) for r in arguments.renderings for p in ("app", "floor") if p in which]
    if "chromium" in which:
        if bench.chromium:
            cases.append(("chromium", "chromium", "cpu"))
        else:
            print("chromium is not installed: running without it (bench/run.sh installs it)")

    loads = [" ".join(f"{v:.2f}" for v in os.getloadavg()) + (f" (benchmark at niceness {arguments.priority})"
                                                             if arguments.priority else "")]
    runs = {name: [] for name, _, _ in cases}
    with TimedFixture(programs["port"], programs["cert_dir"]) as fixture:
        for round_number in range(arguments.warmup + arguments.runs):
            warm_up = round_number < arguments.warmup
            # Every other round in the opposite order, so that no case always follows the same one.
            for name, program, rendering in (cases if round_number % 2 == 0 else cases[::-1]):
                figures = bench.run(fixture, program, rendering)
                print(f"{'warm-up' if warm_up else f'run {round_number - arguments.warmup + 1}'}: {name:<12} "
                      + "  ".join(f"{m} {figures[m]:.0f}" for m in TIMES + MEMORY if figures[m] is not None),
                      flush=True)
                if not warm_up:
                    runs[name].append(figures)
    loads.append(" ".join(f"{v:.2f}" for v in os.getloadavg()))

    results, ratios = report(runs, arguments, loads)
    if arguments.output:
        Path(arguments.output).write_text(json.dumps(
            {"loads": loads, "results": results, "ratios": ratios, "runs": runs}, indent=1, ensure_ascii=False))


if __name__ == "__main__":
    main()
