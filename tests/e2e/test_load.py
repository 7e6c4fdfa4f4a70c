"""The bridge under load in the real application, over the ipc scheme and over the
fallback channel: 10,000 calls one after the other and batches of 1,000 in flight at
once, each settling exactly once with its own answer; the host's memory from one round
of load to the next; and the window answering keys, its full-screen key and its menu
while 1,000 calls are in flight."""

import json
import statistics
import time

import harness

SCHEME_PAGE = "/bridge_load.html"
FALLBACK_PAGE = "/bridge_load_csp.html"
TRANSPORTS = {"ipc scheme": SCHEME_PAGE, "fallback channel": FALLBACK_PAGE}

# Each round: SEQUENTIAL calls one after the other, then BATCHES batches of BATCH_SIZE
# calls sent at once. ROUNDS rounds make 10,000 sequential calls per transport.
ROUNDS = 8
SEQUENTIAL = 1250
BATCHES = 2
BATCH_SIZE = 1000
ROUND_CALLS = SEQUENTIAL + BATCHES * BATCH_SIZE
ROUND_DEADLINE = 90  # seconds, for one round in the page

# The UI process's resident memory (RSS) after each round, against the slack measured
# on a loaded 2-core machine: 30 rounds of 3,250 calls per transport (97,500 calls) showed
# no trend, only noise. Over the ipc scheme RSS moved within 5.7 MiB, by up to +5.7 MiB
# from one round to the next (free memory that the allocator keeps for a while). Over the
# fallback channel each call's message becomes a JavaScript value in the UI process, most
# likely what that process's garbage collector frees every seven rounds or so: RSS climbs
# by up to 2 MiB a round, up to 7.7 MiB above the first round, and falls back. Each bound
# is the larger of the two movements plus the other's noise: 5.7 + 2 MiB from one round to
# the next, 7.7 + 5.7 MiB above the first round. PSS is reported, not bounded: it moves by
# 20 MiB and more as other processes map the same libraries. Over the 7 rounds after the
# first, the ceiling fails a steady leak of about 650 bytes a call or more.
STEP_SLACK_MIB = 8  # from one round to the next
CEILING_SLACK_MIB = 14  # above the first round

INPUT_DEADLINE = 5  # seconds for the window to answer one input; it took 0.2-0.9 s
MISSING_FILE_TEXT = "Файл не найден в «Загрузках»: "


def memory_kib(pid):
    """{"Rss": kiB, "Pss": kiB, "Anonymous": kiB} of a process, from /proc/PID/smaps_rollup."""
    figures = {}
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            name, _, rest = line.partition(":")
            if name in ("Rss", "Pss", "Anonymous"):
                figures[name] = int(rest.split()[0])
    return figures


def mib(kib):
    return kib / 1024


def listing(values):
    return ", ".join(f"{value:.1f}" for value in values)


class Load(harness.E2ETestCase):
    def setUp(self):
        super().setUp()
        harness.serve_without_ipc_scheme(self.fixture, FALLBACK_PAGE, "bridge_load.html")
        self.expected = {"path": str(self.desktop.home / "Downloads"), "missing": MISSING_FILE_TEXT}

    FAULTS = ("badIds", "pending", "settledTwice", "wrongValue", "strayAnswers", "uncounted")

    def assert_every_call_settled_once(self, tally, calls):
        faults = {key: tally[key] for key in self.FAULTS}
        self.assertEqual(faults, dict.fromkeys(faults, 0), tally["examples"])
        self.assertFalse(tally["timedOut"], tally)
        self.assertEqual(tally["calls"], calls)

    # --- calls and memory ---------------------------------------------------------------
    def run_rounds(self, app):
        """Runs the rounds on the current page; returns per round the page's timings and
        the memory of the UI process and of the web process."""
        settings = {"sequential": SEQUENTIAL, "batches": BATCHES, "batchSize": BATCH_SIZE,
                    "deadlineMs": ROUND_DEADLINE * 1000, "expected": self.expected}
        rounds = []
        for _ in range(ROUNDS):
            tally = self.fixture.run_js(f"bridgeLoad.round({json.dumps(settings)})", timeout=ROUND_DEADLINE + 30)
            self.assert_every_call_settled_once(tally, ROUND_CALLS)
            web = app.web_processes()
            rounds.append({"tally": tally, "ui": memory_kib(app.pid), "web": memory_kib(web[0]) if web else None})
        return rounds

    def assert_memory_bounded(self, rounds):
        rss = [mib(r["ui"]["Rss"]) for r in rounds]
        steps = [later - earlier for earlier, later in zip(rss, rss[1:])]
        above_first = [value - rss[0] for value in rss]
        self.assertLessEqual(max(steps), STEP_SLACK_MIB, f"RSS after each round, MiB: {listing(rss)}")
        self.assertLessEqual(max(above_first), CEILING_SLACK_MIB, f"RSS after each round, MiB: {listing(rss)}")
        return max(steps), max(above_first)

    def test_every_call_settles_once_and_memory_stays_bounded(self):
        app, _ = self.start_and_load()
        for transport, page in TRANSPORTS.items():
            with self.subTest(transport):
                self.open_page(page)
                rounds = self.run_rounds(app)
                step, above_first = self.assert_memory_bounded(rounds)

                sequential_ms = sum(r["tally"]["sequentialMs"] for r in rounds)
                batch_ms = [ms for r in rounds for ms in r["tally"]["batchMs"]]
                harness.record_outcome(
                    "Loads held", f"{ROUNDS * SEQUENTIAL:,} sequential calls, {transport}",
                    f"each settled once with the Downloads folder's path; none pending, none twice; "
                    f"{sequential_ms / 1000:.1f} s in all, {sequential_ms / (ROUNDS * SEQUENTIAL):.2f} ms a call")
                harness.record_outcome(
                    "Loads held", f"{BATCH_SIZE:,} calls in flight at once, {len(batch_ms)} batches, {transport}",
                    f"each of {len(batch_ms) * BATCH_SIZE:,} settled once with its own answer (1 in 10 an error "
                    f"naming its own missing file); a batch took {statistics.median(batch_ms):.0f} ms (median), "
                    f"{max(batch_ms):.0f} ms at most")
                web = [r["web"] for r in rounds if r["web"]]
                harness.record_outcome(
                    "Loads held",
                    f"UI process memory after each of {ROUNDS} rounds of {ROUND_CALLS:,} calls, {transport}",
                    f"RSS {listing(mib(r['ui']['Rss']) for r in rounds)} MiB: at most +{step:.1f} MiB from one round "
                    f"to the next (bound {STEP_SLACK_MIB}), +{above_first:.1f} MiB above the first round (bound "
                    f"{CEILING_SLACK_MIB}); PSS {listing(mib(r['ui']['Pss']) for r in rounds)} MiB; web process RSS "
                    f"{listing(mib(w['Rss']) for w in web)} MiB")

    # --- input during the load ----------------------------------------------------------
    def wait_input(self, event, after, key=None):
        """The page's report of one input event; the calls were in flight when it ran."""
        report = self.fixture.wait_report(
            "load-input", lambda r: r["event"] == event and (key is None or r["key"] == key), INPUT_DEADLINE, after)
        self.assertGreater(report["inFlight"], 0, f"the load was over when the page saw {event}: {report}")
        return report

    def about_windows(self):
        return self.desktop.run(["xdotool", "search", "--onlyvisible", "--name", "^About Brindlewick$"],
                                check=False).split()

    def full_screen(self, window):
        return "_NET_WM_STATE_FULLSCREEN" in self.desktop.run(["xprop", "-id", str(window), "_NET_WM_STATE"])

    def answered(self, send, condition, what):
        """Seconds from sending an input to the window's answer, within INPUT_DEADLINE."""
        sent = time.monotonic()
        send()
        harness.wait_until(condition, INPUT_DEADLINE, what)
        return time.monotonic() - sent

    def keys_reach_the_page(self, window):
        seconds, in_flight = [], []
        for key in "abcde":
            after = self.fixture.report_count()
            sent = time.monotonic()
            self.desktop.key(window, key)
            in_flight.append(self.wait_input("keydown", after, key)["inFlight"])
            seconds.append(time.monotonic() - sent)
        return seconds, in_flight

    def full_screen_and_back(self, window):
        after = self.fixture.report_count()
        there = self.answered(lambda: self.desktop.key(window, "F11"), lambda: self.full_screen(window),
                              "F11 to make the window full screen")
        in_flight = [self.wait_input("resize", after)["inFlight"]]
        after = self.fixture.report_count()
        back = self.answered(lambda: self.desktop.key(window, "F11"), lambda: not self.full_screen(window),
                             "F11 to end full screen")
        in_flight.append(self.wait_input("resize", after)["inFlight"])
        return there, back, in_flight

    def about_and_back(self, app, window):
        """The About dialog, chosen from the menu by keyboard, and closed again: the page
        sees its window lose the keyboard to the menu, and takes the next key."""
        after = self.fixture.report_count()
        shown = set(app.windows())
        menu = self.answered(lambda: self.desktop.key(window, "F10"), lambda: set(app.windows()) - shown,
                             "the menu to open")
        in_flight = [self.wait_input("blur", after)["inFlight"]]
        about = self.answered(lambda: self.desktop.key(window, "Return"), self.about_windows, "the About dialog")
        dialog = int(self.about_windows()[0])
        closed = self.answered(lambda: self.desktop.key(dialog, "Escape"), lambda: not self.about_windows(),
                               "the About dialog to close")
        # The next key goes to the main window once the window manager has made it active again.
        harness.wait_until(lambda: self.desktop.run(["xdotool", "getactivewindow"], check=False).strip() == str(window),
                           INPUT_DEADLINE, "the main window to be active again")
        after = self.fixture.report_count()
        self.desktop.key(window, "f")
        in_flight.append(self.wait_input("keydown", after, "f")["inFlight"])
        return menu, about, closed, in_flight

    def test_the_window_answers_input_while_calls_are_in_flight(self):
        app, window = self.start_and_load()
        for transport, page in TRANSPORTS.items():
            with self.subTest(transport):
                self.open_page(page)
                self.desktop.focus(window)
                after = self.fixture.report_count()
                settings = {"batchSize": BATCH_SIZE, "deadlineMs": ROUND_DEADLINE * 1000, "expected": self.expected}
                self.fixture.run_js(f"bridgeLoad.start({json.dumps(settings)})")
                self.fixture.wait_report("load-running", timeout=60, after=after)

                key_seconds, key_in_flight = self.keys_reach_the_page(window)
                there, back, resize_in_flight = self.full_screen_and_back(window)
                menu, about, closed, menu_in_flight = self.about_and_back(app, window)

                tally = self.fixture.run_js("bridgeLoad.stop()", timeout=ROUND_DEADLINE + 30)
                self.assert_every_call_settled_once(tally, tally["batches"] * BATCH_SIZE)
                harness.record_outcome(
                    "Loads held", f"Keys into the page while {BATCH_SIZE:,} calls are in flight, {transport}",
                    f"{len(key_seconds)} of {len(key_seconds)} reached the page, each within "
                    f"{max(key_seconds):.2f} s (bound {INPUT_DEADLINE} s), with {min(key_in_flight)}-"
                    f"{max(key_in_flight)} calls in flight as the page took it")
                harness.record_outcome(
                    "Loads held", f"F11 full screen and back, and About chosen from the menu by keyboard, while "
                                  f"{BATCH_SIZE:,} calls are in flight, {transport}",
                    f"full screen in {there:.2f} s and back in {back:.2f} s; menu open in {menu:.2f} s, About "
                    f"shown {about:.2f} s after Return and closed in {closed:.2f} s; the page saw each resize, the "
                    f"keyboard go to the menu, and the next key after the dialog, with "
                    f"{min(resize_in_flight + menu_in_flight)}-{max(resize_in_flight + menu_in_flight)} calls in "
                    f"flight; all {tally['calls']:,} calls of the run settled once")


if __name__ == "__main__":
    harness.main()
