"""The application's own origin: every address of it answers with the blue stub page,
which replaces itself with the service's home page and leaves no history entry. A stub
whose script no longer matches the hash in its policy stays blue: the web view refuses
the script."""

import threading
import time

import harness
from fixture import SITE

STUB_BLUE = (0x46, 0x5F, 0xFF)


class LocalContent(harness.E2ETestCase):
    def hold_home_page(self):
        """Answers the next requests for "/" only once the returned event is set, so the
        stub stays on screen; the other event is set when the request arrives."""
        requested, release = threading.Event(), threading.Event()
        page = (SITE / "index.html").read_bytes()

        def handler(request):
            requested.set()
            release.wait(120)
            return harness.Response(page, content_type="text/html; charset=utf-8")

        self.fixture.route("/", handler)
        self.addCleanup(release.set)
        return requested, release

    def navigate(self, address):
        # Sent without waiting for a reply, which the navigation may cut off.
        self.fixture.send_js(f"location.href = {address!r}")

    def load(self, address, expected_href, timeout=60):
        before = self.fixture.report_count()
        self.navigate(address)
        return self.fixture.wait_report("loaded", lambda r: r["href"] == expected_href, timeout, after=before)

    def centre_pixel(self, app, window, name):
        x, y, width, height = app.geometry(window)
        return self.desktop.pixel(self.desktop.screenshot(name), x + width // 2, y + height // 2)

    def wait_blue(self, app, window, name):
        shots = iter(range(1000))
        harness.wait_until(lambda: self.centre_pixel(app, window, f"{name}-{next(shots)}") == STUB_BLUE, 30,
                           "the blue stub page on the screen", interval=0.2)

    def test_app_origin_shows_the_blue_stub_and_forwards_to_the_home_page(self):
        app, window = self.start_and_load()
        requested, release = self.hold_home_page()
        before = self.fixture.report_count()
        self.navigate("brindle://localhost/")

        # The stub's script asked for the home page; until it comes the stub is on screen.
        harness.wait_until(requested.is_set, 30, "the stub page to ask for the home page")
        self.wait_blue(app, window, "stub")
        self.assertEqual(self.fixture.reports()[before:], [], "no fixture page loaded in between")

        release.set()
        report = self.fixture.wait_report("loaded", timeout=60, after=before)
        self.assertEqual(report["href"], self.fixture.url("/"))
        self.assertEqual(app.windows(), [window])

    def test_back_does_not_return_to_the_stub(self):
        self.start_and_load()
        self.load("/second.html", self.fixture.url("/second.html"))
        self.load("brindle://localhost/some/path/", self.fixture.url("/"))
        # home, second, home: the stub replaced its own entry.
        self.assertEqual(self.fixture.run_js("history.length"), 3)

        before = self.fixture.report_count()
        requests_before = len(self.fixture.requests)
        self.fixture.send_js("history.back()")
        report = self.fixture.wait_report("loaded", timeout=60, after=before)
        self.assertEqual(report["href"], self.fixture.url("/second.html"))
        home_again = [r for r in self.fixture.requests[requests_before:] if r[1] == "/"]
        self.assertEqual(home_again, [], "Back went through the stub, which forwarded again")

    def test_a_script_that_no_longer_matches_its_hash_is_refused(self):
        app, window = self.start_and_load("brindlewick_e2e_stale_hash")
        requests_before = len(self.fixture.requests)
        self.navigate("brindle://localhost/")
        self.wait_blue(app, window, "stale")

        # With the real page the forward follows at once (the test above). Here the page
        # must still be blue, with no request for the home page, well after that.
        settle_until = time.monotonic() + 5
        while time.monotonic() < settle_until:
            forwarded = [r for r in self.fixture.requests[requests_before:] if r[1] == "/"]
            self.assertEqual(forwarded, [], "the refused script ran and forwarded")
            time.sleep(0.5)
        self.assertEqual(self.centre_pixel(app, window, "stale-final"), STUB_BLUE)


if __name__ == "__main__":
    harness.main()
