"""External links: window.open and qualifying link clicks go to the desktop's default
handler (observed through the real xdg-open, whose default handler here is a recorder),
the page stays where it is, and no second window ever opens inside the application."""

import time

import harness


class ExternalLinks(harness.E2ETestCase):
    def setUp(self):
        super().setUp()
        self.opened = self.desktop.record_default_handler()

    def open_links_page(self, variant="brindlewick_e2e"):
        app, window = self.start_and_load(variant)
        self.open_page("/links.html", timeout=60)
        self.app, self.window = app, window
        return app, window

    def screen_point(self, selector):
        """Where an element of the page is on the screen, from its box in the page."""
        box = self.fixture.run_js(
            f"(() => {{ const e = {selector}; const r = e.getBoundingClientRect();"
            f" return [r.left + 20, r.top + r.height / 2, innerWidth, innerHeight]; }})()")
        x, y, width, height = self.app.geometry(self.window)
        return int(x + (width - box[2]) + box[0]), int(y + (height - box[3]) + box[1])

    def click(self, selector, button=1, modifiers=()):
        before = self.fixture.report_count()
        self.desktop.focus(self.window)
        self.desktop.click(*self.screen_point(selector), button=button, modifiers=modifiers)
        return before

    def popup(self, url):
        """window.open from a real click, as a page does (WebKit blocks it without one)."""
        self.fixture.run_js(f"document.getElementById('popup').dataset.url = {url!r}; true")
        before = self.click("document.getElementById('popup')")
        report = self.fixture.wait_report("popup", timeout=30, after=before)
        self.assertFalse(report["opened"], "window.open gives the page no window")

    def assert_page_stays(self):
        self.assertTrue(self.fixture.run_js("location.pathname") == "/links.html")
        self.assertEqual(self.app.windows(), [self.window])

    def wait_opened(self, url):
        harness.wait_until(lambda: url in self.opened.lines(), 30, f"the default handler to receive {url}")

    def test_window_open_goes_to_the_default_handler_whatever_the_scheme(self):
        self.open_links_page()
        note = self.desktop.home / "note.txt"
        note.write_text("a file that the page asks to open\n")
        # xdg-open hands a file to its handler as a path.
        cases = [("https://example.org/popup", "https://example.org/popup"), (note.as_uri(), str(note)),
                 ("custom-scheme:thing", "custom-scheme:thing")]
        for url, received in cases:
            with self.subTest(url=url):
                self.popup(url)
                self.wait_opened(received)
                self.assert_page_stays()

    def test_qualifying_clicks_are_handed_over_and_the_page_stays(self):
        self.open_links_page()
        cases = [
            ("#https-blank", (), "https://example.org/blank"),
            ("#http-link", ("ctrl",), "http://example.org/plain"),
            ("#http-link", ("shift",), "http://example.org/plain"),
            ("#mailto-blank", (), "mailto:someone@example.org"),
            ("#tel-blank", (), "tel:+74951234567"),
            ("document.getElementById('shadow-host').shadowRoot.getElementById('inner')", (),
             "https://example.org/shadow"),
        ]
        for selector, modifiers, url in cases:
            with self.subTest(selector=selector, modifiers=modifiers):
                self.opened.clear()
                query = selector if selector.startswith("document") else f"document.querySelector('{selector}')"
                before = self.click(query, modifiers=modifiers)
                report = self.fixture.wait_report("click", lambda r: r["link"] is not None, timeout=30, after=before)
                self.assertTrue(report["taken"], report)
                self.wait_opened(url)
                self.assert_page_stays()

    def test_an_ftp_link_in_a_new_window_reaches_the_new_window_policy(self):
        self.open_links_page()
        before = self.click("document.querySelector('#ftp-blank')")
        report = self.fixture.wait_report("click", timeout=30, after=before)
        self.assertFalse(report["taken"], "the script leaves other protocols alone")
        self.wait_opened("ftp://example.org/file.txt")
        self.assert_page_stays()

    def test_clicks_the_script_leaves_alone(self):
        self.open_links_page()
        # Xvfb's keymap has no key that a click reports as Meta; Alt stands for both.
        for modifiers in (("alt",),):
            with self.subTest(modifiers=modifiers):
                before = self.click("document.querySelector('#https-blank')", modifiers=modifiers)
                report = self.fixture.wait_report("click", timeout=30, after=before)
                self.assertFalse(report["taken"], report)
                self.assertLessEqual(len(self.app.windows()), 1)
        before = self.click("document.querySelector('#https-blank')", button=2)
        report = self.fixture.wait_report("click", lambda r: r.get("aux"), timeout=30, after=before)
        self.assertFalse(report["taken"], report)
        self.desktop.key(self.window, "Escape")  # a context menu may have opened
        self.assertLessEqual(len(self.app.windows()), 1)

        # A plain click on a link without a target navigates inside the application.
        before = self.click("document.querySelector('#same-origin')")
        self.fixture.wait_report("loaded", lambda r: r["href"].endswith("/second.html"), 60, after=before)
        self.assertEqual(self.app.windows(), [self.window])

    def test_without_a_default_handler_nothing_opens_anywhere(self):
        self.open_links_page("brindlewick_e2e_missing_opener")
        self.popup("https://example.org/popup")
        before = self.click("document.querySelector('#https-blank')")
        report = self.fixture.wait_report("click", lambda r: r["link"] == "https-blank", timeout=30, after=before)
        self.assertTrue(report["taken"])
        # Both requests have been handled by now: a call through the bridge answers in order.
        self.fixture.run_js("new Promise((resolve) => setTimeout(() => resolve(true), 500))")
        self.assert_page_stays()
        self.assertEqual(self.opened.lines(), [])
        self.assertIsNone(self.app.process.poll())


if __name__ == "__main__":
    harness.main()
