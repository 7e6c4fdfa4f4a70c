"""The main window: one window titled "Кронвиль" with the service's page at 1400 × 900,
centred, not smaller than 1024 × 700; it survives the web content process and keeps
cookies across a restart; closing it ends the program with status 0."""

import os
import signal

import harness


class MainWindow(harness.E2ETestCase):
    def content_size(self):
        return tuple(self.fixture.run_js("[window.innerWidth, window.innerHeight]"))

    def test_one_window_with_the_home_page_at_its_size_and_place(self):
        app, window = self.start_and_load()
        self.assertEqual(app.windows(), [window])
        self.assertEqual(app.title(window), "Кронвиль")
        self.assertEqual(self.content_size(), (1400, 900))
        self.assertEqual(self.fixture.reports("loaded")[0]["href"], self.fixture.url("/"))

        x, y, width, height = app.geometry(window)
        left, right, top, bottom = app.frame_extents(window)
        area_x, area_y, area_width, area_height = self.desktop.work_area()
        # The frame, decorations included, sits in the middle of the work area; the
        # decorations are the window manager's, so allow their size as slack.
        slack = max(left, right, top, bottom) + 1
        frame_center = (x - left + (width + left + right) / 2, y - top + (height + top + bottom) / 2)
        area_center = (area_x + area_width / 2, area_y + area_height / 2)
        self.assertLessEqual(abs(frame_center[0] - area_center[0]), slack, (x, y, width, height, area_center))
        self.assertLessEqual(abs(frame_center[1] - area_center[1]), slack, (x, y, width, height, area_center))

    def test_cannot_be_made_smaller_than_1024_by_700(self):
        app, window = self.start_and_load()
        _, _, _, start_height = app.geometry(window)
        chrome = start_height - 900  # the menu bar above the web view
        self.desktop.run(["xdotool", "windowsize", str(window), "1200", str(800 + chrome)])
        harness.wait_until(lambda: app.geometry(window)[2:] == (1200, 800 + chrome), 10, "the allowed resize")
        self.desktop.run(["xdotool", "windowsize", str(window), "800", "600"])
        harness.wait_until(lambda: app.geometry(window)[2:] == (1024, 700 + chrome), 10,
                           "the window manager to stop at the minimum size")
        harness.wait_until(lambda: self.content_size() == (1024, 700), 10, "the page to see the minimum size")

    def test_title_stays_when_the_page_sets_its_own(self):
        app, window = self.start_and_load()
        self.assertEqual(self.fixture.run_js("document.title = 'Другой заголовок'; document.title"),
                         "Другой заголовок")
        # A second round trip through the page: the title change has reached the host by now.
        self.fixture.run_js("new Promise((resolve) => requestAnimationFrame(() => resolve(true)))")
        self.assertEqual(app.title(window), "Кронвиль")

    def test_keyboard_offers_no_zoom_and_no_developer_tools_and_tab_reaches_links(self):
        app, window = self.start_and_load()
        self.fixture.run_js("document.activeElement.blur(); true")
        for keys in (["ctrl+plus"], ["ctrl+equal"], ["ctrl+minus"], ["ctrl+shift+i"], ["F12"], ["ctrl+shift+c"]):
            self.desktop.key(window, *keys)
        self.desktop.run(["xdotool", "mousemove", "700", "500", "keydown", "ctrl", "click", "4", "click", "4",
                          "keyup", "ctrl"])
        # Round trips through the page: the keys have been handled by now.
        self.fixture.run_js("new Promise((resolve) => requestAnimationFrame(() => resolve(true)))")
        self.assertEqual(self.content_size(), (1400, 900))
        self.assertEqual(self.fixture.run_js("window.devicePixelRatio"), 1)
        self.assertEqual(app.windows(), [window])

        focused = []
        for _ in range(4):
            self.desktop.key(window, "Tab")
            focused.append(self.fixture.run_js("document.activeElement.tagName + '#' + document.activeElement.id"))
        self.assertIn("INPUT#note", focused)
        self.assertIn("A#plain-link", focused)

    def test_closing_the_window_ends_the_program_with_status_0(self):
        app, window = self.start_and_load()
        app.close(window)
        self.assertEqual(app.wait_exit(30), 0, app.stderr)

    def test_page_reloads_in_the_same_window_when_its_web_process_dies(self):
        app, window = self.start_and_load()
        reports_before = self.fixture.report_count()
        web_processes = app.web_processes()
        self.assertTrue(web_processes, "the page runs in a web content process")
        for pid in web_processes:
            os.kill(pid, signal.SIGKILL)
        self.fixture.wait_report("loaded", timeout=60, after=reports_before)
        self.assertEqual(app.windows(), [window])
        self.assertIsNone(app.process.poll())
        self.assertEqual(self.content_size(), (1400, 900))

    def test_cookies_survive_a_restart(self):
        app, window = self.start_and_load()
        self.fixture.run_js("document.cookie = 'visit=first; max-age=31536000; Secure; SameSite=Lax'; true")
        app.close(window)
        self.assertEqual(app.wait_exit(30), 0, app.stderr)

        reports_before = self.fixture.report_count()
        self.start()
        report = self.fixture.wait_report("loaded", timeout=60, after=reports_before)
        self.assertIn("visit=first", report["cookie"])


if __name__ == "__main__":
    harness.main()
