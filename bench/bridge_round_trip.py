"""The bridge in the real application, per transport, next to a floor measured in the same
run: a bare fetch on the same custom scheme that the host answers at once.

Per case and round: the round trip of one call (median and 99th percentile; the page's clock
has a resolution of 1 ms, so calls are timed in blocks of ten and the figures are over the
blocks' mean time per call), and the calls per second with 100 calls in flight. Rounds run
the cases interleaved, the first round is a warm-up that is discarded, and each figure is
printed as the median over the rounds with its minimum and maximum, with its ratio to the
floor taken round by round.

Run by CTest with the end-to-end environment (label e2e, name e2e_bench_bridge_round_trip):
one quick round there, no figures checked. `bench/run.sh bridge` sets BRINDLEWICK_BENCH_ROUNDS
(7 by default) for the real measurement.
"""

import os
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))

import harness  # noqa: E402

ROUNDS = int(os.environ.get("BRINDLEWICK_BENCH_ROUNDS", "0"))
QUICK = ROUNDS == 0
BLOCKS = 20 if QUICK else 200
PER_BLOCK = 10  # the page's clock has a resolution of 1 ms
WARM_UP = 50
THROUGHPUT_CALLS = 500 if QUICK else 5000
IN_FLIGHT = 100

# Case name → (page, kind of call).
CASES = {
    "floor: bare fetch on the ipc scheme": ("/bridge_bench.html", "floor"),
    "download_dir over the ipc scheme": ("/bridge_bench.html", "invoke"),
    "download_dir over the fallback channel": ("/bridge_bench_csp.html", "invoke"),
}
FIGURES = ("median ms", "p99 ms", "calls/s")


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def spread(values, digits=3):
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}-{max(values):.{digits}f})"


class BridgeRoundTrip(harness.E2ETestCase):
    def measure(self, kind):
        durations = self.fixture.run_js(f"bridgeBench({kind!r}, {BLOCKS}, {PER_BLOCK}, {WARM_UP})", timeout=300)
        self.assertEqual(len(durations), BLOCKS)
        per_second = self.fixture.run_js(f"bridgeThroughput({kind!r}, {THROUGHPUT_CALLS}, {IN_FLIGHT})", timeout=300)
        return statistics.median(durations), percentile(durations, 0.99), per_second

    def run_round(self, order):
        figures = {}
        for name in order:
            page, kind = CASES[name]
            self.open_page(page)
            figures[name] = self.measure(kind)
        return figures

    def test_download_dir_per_transport(self):
        harness.serve_without_ipc_scheme(self.fixture, "/bridge_bench_csp.html", "bridge_bench.html")
        self.start_and_load()

        names = list(CASES)
        rounds = []
        for index in range(1 + max(ROUNDS, 1)):
            figures = self.run_round(names if index % 2 == 0 else names[::-1])
            if index > 0 or QUICK:
                rounds.append(figures)
            if QUICK:
                break
        self.report(rounds)
        for figures in rounds:
            for median, p99, per_second in figures.values():
                self.assertGreater(median, 0)
                self.assertGreaterEqual(p99, median)
                self.assertGreater(per_second, 0)

    def report(self, rounds):
        floor = next(iter(CASES))
        print(f"\n{len(rounds)} round(s) after a warm-up; per case and round {BLOCKS * PER_BLOCK} calls one after "
              f"another (timed in blocks of {PER_BLOCK}) and {THROUGHPUT_CALLS} calls with {IN_FLIGHT} in flight. "
              "Median (min-max) over the rounds; ratios to the floor taken round by round.")
        for name in CASES:
            print(f"\n{name}")
            for position, figure in enumerate(FIGURES):
                values = [figures[name][position] for figures in rounds]
                line = f"  {figure:10} {spread(values, 0 if figure == 'calls/s' else 3)}"
                if name != floor:
                    ratios = [figures[name][position] / figures[floor][position] for figures in rounds]
                    line += f"   / floor {spread(ratios, 2)}"
                print(line)


if __name__ == "__main__":
    harness.main()
