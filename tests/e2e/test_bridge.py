"""The page bridge in the real application: a suite of calls made by a page of the
fixture, over the ipc scheme and, on a page whose Content-Security-Policy blocks that
scheme, over the fallback channel; a page of a second origin is refused."""

import re

import harness

SUITE_TIMEOUT = 60


def argument_error(command, inner):
    return {"error": f"invalid args `name` for command `{command}`: {inner}"}


def refused(command):
    return {"error": f"Command {command} not allowed by ACL"}


class Bridge(harness.E2ETestCase):
    def setUp(self):
        super().setUp()
        # The page's own policy allows its scripts, its own origin and its own
        # frames, so the ipc scheme is blocked and every call must take the
        # fallback channel.
        harness.serve_without_ipc_scheme(self.fixture, "/bridge-csp.html", "bridge.html",
                                         policy="default-src 'self'; connect-src 'self'; frame-src 'self'")

    def run_suite(self, address):
        app, window = self.start_and_load()
        after = self.fixture.report_count()
        self.fixture.send_js(f"location.href = {address!r}")
        report = self.fixture.wait_report("bridge-suite", timeout=SUITE_TIMEOUT, after=after)
        self.assertNotIn("crash", report, report.get("crash"))
        return app, window, report["outcome"]

    def check_service_page(self, outcome, over_the_scheme):
        downloads = str(self.desktop.home / "Downloads")
        self.assertEqual(outcome["globals"], {"isDesktopHost": True, "invoke": "function", "invokeWritable": False,
                                              "ipcFrozen": True, "windowLabel": "main"})
        self.assertEqual(outcome["iframe"], {"internals": "undefined", "isDesktopHost": "undefined"},
                         "the scripts go into the main frame only")

        self.assertEqual(outcome["downloadDir"], {"ok": downloads})
        self.assertEqual(outcome["downloadDirPayloads"], [{"ok": downloads}] * 3)
        self.assertEqual(outcome["early"], [argument_error("open_download", f"invalid type: integer `{n}`, expected a string")
                                            for n in range(1, 6)])
        self.assertEqual(sorted(outcome["earlyOrder"]), [0, 1, 2, 3, 4])
        self.assertEqual(outcome["openWithoutPayload"],
                         argument_error("open_download", "command open_download missing required key name"))
        expected_types = {
            "integer": argument_error("reveal_download", "invalid type: integer `5`, expected a string"),
            "float": argument_error("open_download", "invalid type: floating point `1.5`, expected a string"),
            "null": argument_error("open_download", "invalid type: null, expected a string"),
            "boolean": argument_error("open_download", "invalid type: boolean `false`, expected a string"),
            "array": argument_error("open_download", "invalid type: sequence, expected a string"),
            "object": argument_error("open_download", "invalid type: map, expected a string"),
        }
        self.assertEqual(outcome["argumentTypes"], expected_types)
        # The name decoded despite the other members: the answer is the command's own.
        self.assertNotIn("invalid args", outcome["extraMembers"]["error"])

        if over_the_scheme:
            bytes_text = argument_error(
                "open_download", "command open_download expected a value for key name but the IPC call used a bytes payload")
        else:  # raw bytes travel inside the envelope as an array of numbers
            bytes_text = argument_error("open_download", "command open_download missing required key name")
        self.assertEqual(outcome["rawBytes"], {"uint8": bytes_text, "buffer": bytes_text, "array": bytes_text})

        self.assertEqual(outcome["inFlight"], [
            {"ok": downloads}, argument_error("reveal_download", "invalid type: integer `7`, expected a string")])
        self.assertEqual(outcome["unknown"], refused("nope"))
        self.assertEqual(outcome["otherCase"], refused("Download_dir"))
        self.assertEqual(outcome["pluginOutsideTheSet"], refused("plugin:fs|read_file"))
        self.assertEqual(outcome["pluginInTheSet"], {"error": "Command plugin:app|version not found"})
        self.assertEqual(outcome["print"], refused("plugin:webview|print"))

        self.assertEqual(outcome["wrongKeyFallback"], "pending")
        self.assertEqual(outcome["afterWrongKeys"], {"ok": downloads}, "a dropped call changes nothing")

    def check_wrong_key_lines(self, app, expected):
        lines = [line for line in app.stderr.splitlines() if "wrong invoke key" in line]
        self.assertEqual(len(lines), expected, app.stderr)
        for line in lines:
            # At most a short prefix of the received key, never a whole key.
            self.assertRegex(line, r'received "wrong-ke\.\.\.", \d+ bytes')
            self.assertIsNone(re.search(r"[0-9a-f]{16}", line), line)

    def test_calls_over_the_ipc_scheme(self):
        app, window, outcome = self.run_suite(self.fixture.url("/bridge.html"))
        self.check_service_page(outcome, over_the_scheme=True)
        self.assertEqual(outcome["wrongKeyScheme"], "pending")
        self.assertEqual(outcome["violations"], [])
        harness.wait_until(lambda: app.stderr.count("wrong invoke key") >= 2, 10, "the wrong-key lines")
        self.check_wrong_key_lines(app, 2)
        self.assertEqual(app.windows(), [window], "printing opened nothing")

    def test_calls_over_the_fallback_when_the_page_blocks_the_scheme(self):
        app, window, outcome = self.run_suite(self.fixture.url("/bridge-csp.html"))
        self.check_service_page(outcome, over_the_scheme=False)
        self.assertTrue(outcome["violations"], "the page's policy did block the ipc scheme")
        # The page's own policy refuses the request before it leaves the page.
        self.assertRegex(outcome["wrongKeyScheme"]["answered"], "^TypeError")
        harness.wait_until(lambda: "wrong invoke key" in app.stderr, 10, "the wrong-key line")
        self.check_wrong_key_lines(app, 1)
        self.assertEqual(app.windows(), [window], "printing opened nothing")

    def test_a_page_of_another_origin_is_refused(self):
        second_origin = f"https://127.0.0.1:{self.fixture.port}/bridge.html"
        _, _, outcome = self.run_suite(second_origin)
        self.assertEqual(outcome["downloadDir"], refused("download_dir"))
        self.assertEqual(outcome["early"], [refused("open_download")] * 5)
        self.assertEqual(outcome["rawBytes"]["uint8"], refused("open_download"))
        self.assertEqual(outcome["pluginInTheSet"], refused("plugin:app|version"))
        self.assertEqual(outcome["print"], refused("plugin:webview|print"))


if __name__ == "__main__":
    harness.main()
