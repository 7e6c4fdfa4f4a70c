"""Desktop integration: one instance per session, and a window that the window manager
and docks can name and picture."""

import harness


class DesktopIntegration(harness.E2ETestCase):
    def test_a_second_start_presents_the_first_window_and_ends_with_status_0(self):
        first, window = self.start_and_load()
        web_processes = sorted(first.web_processes())
        self.desktop.run(["xdotool", "windowminimize", "--sync", str(window)])
        harness.wait_until(lambda: first.windows() == [], 10, "the window to be minimised")

        second = self.start()
        self.assertEqual(second.wait_exit(30), 0, second.stderr)
        harness.wait_until(lambda: first.windows() == [window], 10, "the first window to be shown again")
        active = self.desktop.run(["xdotool", "getactivewindow"]).strip()
        self.assertEqual(int(active), window)
        self.assertEqual(sorted(first.web_processes()), web_processes, "no second set of web processes")
        self.assertEqual(self.desktop.run(["xdotool", "search", "--onlyvisible", "--name", "Кронвиль"]).split(),
                         [str(window)])

    def test_window_carries_the_application_id_class_and_icon(self):
        app, window = self.start_and_load()
        properties = self.desktop.run(["xprop", "-id", str(window), "WM_CLASS", "_GTK_APPLICATION_ID",
                                       "_NET_WM_ICON"])
        identifier = "localhost.brindlewick"
        self.assertIn(f'WM_CLASS(STRING) = "{identifier}"', properties)
        self.assertIn(f'_GTK_APPLICATION_ID(UTF8_STRING) = "{identifier}"', properties)
        self.assertIn("Icon (32 x 32)", properties)


if __name__ == "__main__":
    harness.main()
