"""Start-up: each failure before or during set-up ends the program with its message and
no window; arguments on the command line change nothing."""

import signal

import harness


class StartUpFailures(harness.E2ETestCase):
    CASES = [
        # (program variant, exit status, texts that standard error must hold)
        ("brindlewick_e2e_not_json", 101,
         ["the application document does not parse", "the generated application context failed during its creation"]),
        ("brindlewick_e2e_bad_url", 101,
         ['windows[0].url: "https://bad host/" is not a valid URL',
          "the generated application context failed during its creation"]),
        ("brindlewick_e2e_bad_version", 101,
         ['product.version: invalid version "0.1"', "the generated application context failed during its creation"]),
        ("brindlewick_e2e_thread_fails", 101,
         ["unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)"]),
        ("brindlewick_e2e_no_windows", -signal.SIGABRT, ["fatal error in the setup hook"]),
        ("brindlewick_e2e_window_created_by_shell", -signal.SIGABRT,
         ["Failed to setup app: error encountered during setup hook: a window with label `main` already exists"]),
    ]

    def test_each_failure_reports_and_ends_without_a_window(self):
        for variant, status, texts in self.CASES:
            with self.subTest(variant=variant):
                app = self.start(variant)
                self.assertEqual(app.wait_exit(60), status, app.stderr)
                for text in texts:
                    self.assertIn(text, app.stderr)
                self.assertEqual(self.desktop.run(["xdotool", "search", "--onlyvisible", "--name", "Кронвиль"],
                                                  check=False).split(), [])
        self.assertEqual(self.fixture.reports("loaded"), [], "no failed start-up may load the page")

    def test_without_a_display_building_fails_with_status_101(self):
        app = self.start("production", extra_env={"DISPLAY": "", "WAYLAND_DISPLAY": ""})
        self.assertEqual(app.wait_exit(30), 101, app.stderr)
        self.assertIn("error while running the application: ", app.stderr)


class Arguments(harness.E2ETestCase):
    def test_command_line_arguments_change_nothing(self):
        app = self.desktop.launch("brindlewick_e2e", args=["--display=:999", "--help", "-v", "https://example.org/"])
        self.addCleanup(app.__exit__, None, None, None)
        window = app.wait_window()
        self.fixture.wait_report("loaded", timeout=60)
        self.assertEqual(app.title(window), "Кронвиль")
        self.assertEqual(len(app.windows()), 1)


if __name__ == "__main__":
    harness.main()
