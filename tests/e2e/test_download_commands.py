"""The Downloads-folder commands as the service's page calls them through the bridge:
download_dir answers the folder; open_download starts the desktop's default handler (the
real xdg-open, configured to run a recorder) for files inside the folder only;
reveal_download asks the session's file manager to show the item."""

import json
import select
import subprocess
from pathlib import Path
from urllib.parse import unquote

import harness

OUTSIDE = "путь вне каталога «Загрузки»"
NOT_FOUND = "Файл не найден в «Загрузках»: {}"
MISSING = "No such file or directory (os error 2)"


class DownloadCommands(harness.E2ETestCase):
    def setUp(self):
        super().setUp()
        self.downloads = self.desktop.home / "Downloads"

    def call(self, command, args=None):
        """Calls a host command from the page: ("ok", value) or ("error", text)."""
        outcome = self.fixture.run_js(
            f"window.__HOST_INTERNALS__.invoke({json.dumps(command)}, {json.dumps(args or {})})"
            ".then((value) => ['ok', value], (error) => ['error', error])")
        return tuple(outcome)

    def wait_for_lines(self, lines, count, what):
        return harness.wait_until(lambda: len(found := lines()) >= count and found, 30, f"{count} {what}")

    # --- the file manager ------------------------------------------------------------------
    def start_file_manager(self):
        record = self.desktop.root / "file-manager.jsonl"
        service = subprocess.Popen(
            ["/usr/bin/python3", str(Path(__file__).with_name("file_manager_service.py")), str(record)],
            env=self.desktop.env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(service.wait, 10)
        self.addCleanup(service.terminate)
        ready, _, _ = select.select([service.stdout], [], [], 30)
        self.assertTrue(ready and service.stdout.readline().strip() == "ready", "the file manager did not start")
        return record

    def shown_path(self, call):
        """The file path of the one URL in a ShowItems call; the URL must be escaped."""
        self.assertEqual(call["method"], "ShowItems")
        (url,) = call["uris"]
        self.assertTrue(url.startswith("file:///"), url)
        self.assertNotRegex(url, r"[\s#?]|[^\x00-\x7f]", "the URL is not escaped")
        return unquote(url[len("file://"):])

    # --- tests -------------------------------------------------------------------------------
    def test_download_dir_answers_the_folder_in_home_without_creating_it(self):
        self.start_and_load()
        self.assertEqual(self.call("download_dir"), ("ok", str(self.downloads)))
        self.assertFalse(self.downloads.exists())

    def test_open_download_starts_the_default_handler_for_files_inside_the_folder(self):
        opened = self.desktop.record_default_handler()
        report = self.downloads / "май 2024" / "отчёт (1).pdf"
        report.parent.mkdir(parents=True)
        report.write_bytes(b"%PDF-1.4\n")
        (self.desktop.home / "outside.pdf").write_bytes(b"%PDF-1.4\n")
        self.start_and_load()

        refused = [
            ("missing.pdf", NOT_FOUND.format("missing.pdf")),
            ("май 2024/../missing.pdf", NOT_FOUND.format("май 2024/../missing.pdf")),
            ("../outside.pdf", OUTSIDE),
            (str(self.desktop.home / "outside.pdf"), OUTSIDE),
            (str(self.downloads).replace("Downloads", "DOWNLOADS") + "/май 2024/отчёт (1).pdf", OUTSIDE),
        ]
        for name, text in refused:
            self.assertEqual(self.call("open_download", {"name": name}), ("error", text), name)
        for name in ("май 2024/отчёт (1).pdf", "май 2024/../май 2024/отчёт (1).pdf", ""):
            self.assertEqual(self.call("open_download", {"name": name}), ("ok", None), name)

        # Only the accepted names reached the handler, each as the reduced path. The
        # handlers run detached, so they may record in any order.
        lines = self.wait_for_lines(opened.lines, 3, "opened items")
        self.assertEqual(sorted(lines), sorted([str(report), str(report), str(self.downloads)]))

    def test_reveal_download_asks_the_file_manager_to_show_the_item(self):
        record = self.start_file_manager()
        report = self.downloads / "отчёт #1.pdf"
        elsewhere = self.desktop.home / "elsewhere" / "data.csv"
        self.downloads.mkdir()
        report.write_bytes(b"%PDF-1.4\n")
        elsewhere.parent.mkdir()
        elsewhere.write_text("a,b\n")
        (self.downloads / "link.csv").symlink_to(elsewhere)
        self.start_and_load()

        self.assertEqual(self.call("reveal_download", {"name": "missing.pdf"}), ("error", MISSING))
        self.assertEqual(self.call("reveal_download", {"name": "../elsewhere/data.csv"}), ("error", OUTSIDE))
        self.assertEqual(self.call("reveal_download", {"name": "отчёт #1.pdf"}), ("ok", None))
        self.assertEqual(self.call("reveal_download", {"name": "link.csv"}), ("ok", None))

        lines = self.wait_for_lines(lambda: record.read_text().splitlines() if record.exists() else [], 2,
                                    "calls of the file manager")
        shown = [self.shown_path(json.loads(line)) for line in lines]
        self.assertEqual(shown, [str(report), str(elsewhere)])

    def test_open_download_reports_a_handler_that_cannot_start(self):
        self.downloads.mkdir()
        (self.downloads / "report.pdf").write_bytes(b"%PDF-1.4\n")
        self.start("brindlewick_e2e_missing_opener")
        self.fixture.wait_report("loaded", timeout=60)
        self.assertEqual(self.call("open_download", {"name": "report.pdf"}), ("error", MISSING))
        self.assertEqual(self.call("open_download", {"name": "gone.pdf"}), ("error", NOT_FOUND.format("gone.pdf")))


if __name__ == "__main__":
    harness.main()
