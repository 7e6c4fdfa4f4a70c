"""Round trip of a page call through the bridge in the real application, per transport,
next to a floor measured in the same run: a bare fetch on the same custom scheme that
the host answers at once. Prints median and 99th percentile and the ratios to the floor. The page's clock has
a resolution of 1 ms, so calls are timed in blocks of ten: the figures are over the
blocks' mean time per call.

Run by CTest with the end-to-end environment (label e2e, name e2e_bench_bridge_round_trip).
"""

import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))

import harness  # noqa: E402

BLOCKS = 1000
PER_BLOCK = 10  # the page's clock has a resolution of 1 ms
WARM_UP = 50


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


class BridgeRoundTrip(harness.E2ETestCase):
    def measure(self, kind):
        durations = self.fixture.run_js(f"bridgeBench({kind!r}, {BLOCKS}, {PER_BLOCK}, {WARM_UP})", timeout=300)
        self.assertEqual(len(durations), BLOCKS)
        return statistics.median(durations), percentile(durations, 0.99)

    def test_download_dir_round_trip_per_transport(self):
        harness.serve_without_ipc_scheme(self.fixture, "/bridge_bench_csp.html", "bridge_bench.html")
        self.start_and_load()

        self.open_page("/bridge_bench.html")
        figures = {"floor: bare fetch on the ipc scheme": self.measure("floor"),
                   "download_dir over the ipc scheme": self.measure("invoke")}
        self.open_page("/bridge_bench_csp.html")
        figures["download_dir over the fallback channel"] = self.measure("invoke")

        floor_median, floor_p99 = next(iter(figures.values()))
        print(f"\n{BLOCKS * PER_BLOCK} calls each after {WARM_UP} to warm up, timed in {BLOCKS} blocks of "
              f"{PER_BLOCK}; median and p99 over the blocks' mean time per call, in ms")
        print(f"{'':42} {'median':>8} {'p99':>8} {'median/floor':>13} {'p99/floor':>10}")
        for name, (median, p99) in figures.items():
            print(f"{name:42} {median:8.3f} {p99:8.3f} {median / floor_median:13.2f} {p99 / floor_p99:10.2f}")
        for median, p99 in figures.values():
            self.assertGreater(median, 0)
            self.assertGreaterEqual(p99, median)


if __name__ == "__main__":
    harness.main()
