"""Downloads: files that the page downloads land silently in HOME's Downloads folder under
their suggested names, numbered when a name is taken, and never over an existing file."""

import json
import threading

import harness
from harness import Response


def attachment(body, filename, content_type="application/pdf"):
    headers = {"Content-Disposition": f'attachment; filename="{filename}"'}
    return lambda request: Response(body, content_type=content_type, headers=headers)


class Downloads(harness.E2ETestCase):
    def setUp(self):
        super().setUp()
        self.downloads = self.desktop.home / "Downloads"
        self.downloads.mkdir()

    # Each download starts in a frame of its own. A navigation of the main frame that
    # becomes a download stops the page's own pending requests in WebKit, the test's
    # control channel among them; frames keep the page and its channel untouched.
    def download_in_frame(self, href, download=None):
        """Follows a link to `href` inside a new frame, with a download attribute when `download` is given."""
        self.fixture.run_js(f"""(() => {{
            const frame = document.createElement("iframe");
            document.body.append(frame);
            const a = frame.contentDocument.createElement("a");
            a.href = new URL({json.dumps(href)}, location.href).href;
            if ({json.dumps(download)} !== null) a.download = {json.dumps(download)};
            frame.contentDocument.body.append(a);
            a.click();
            return true;
        }})()""")

    def wait_for_file(self, name, body):
        path = self.downloads / name
        harness.wait_until(lambda: path.is_file() and path.read_bytes() == body, 30,
                           f"Downloads/{name} to hold {body!r}")

    def files(self, folder=None):
        return {p.name: p.read_bytes() for p in (folder or self.downloads).iterdir()}

    def assert_nothing_shown(self, app, window):
        """One window, no dialog, and the page that started the downloads is still there."""
        self.assertEqual(app.windows(), [window])
        self.assertEqual(self.fixture.run_js("location.href"), self.fixture.url("/"))

    def test_attachment_undisplayable_type_and_download_attribute_each_become_a_file(self):
        self.fixture.route("/files/report", attachment(b"%PDF-1.4 attachment", "report.pdf"))
        self.fixture.route("/files/data.bin",
                           lambda request: Response(b"\x00\x01binary", content_type="application/x-brindlewick-sample"))
        self.fixture.route("/files/notes", lambda request: Response("заметки", content_type="text/plain; charset=utf-8"))
        app, window = self.start_and_load()

        self.download_in_frame("/files/report")
        self.wait_for_file("report.pdf", b"%PDF-1.4 attachment")
        self.download_in_frame("/files/data.bin")
        self.wait_for_file("data.bin", b"\x00\x01binary")
        self.download_in_frame("/files/notes", download="заметки.txt")
        self.wait_for_file("заметки.txt", "заметки".encode())

        self.assertEqual(set(self.files()), {"report.pdf", "data.bin", "заметки.txt"})
        self.assert_nothing_shown(app, window)

    def test_a_link_the_user_clicks_downloads_and_the_page_stays(self):
        sheet = b"PK\x03\x04 spreadsheet"
        self.fixture.route("/files/table.xlsx", lambda request: Response(
            sheet, content_type="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"))
        app, window = self.start_and_load()
        # After the click the page keeps telling the fixture that it is still there.
        x, y, page_height = self.fixture.run_js("""(() => {
            const a = document.createElement("a");
            a.href = "/files/table.xlsx"; a.textContent = "Таблица";
            a.style = "position: fixed; left: 100px; top: 100px; font-size: 40px";
            a.addEventListener("click", () => setInterval(() => fixtureReport("still-here"), 200));
            document.body.append(a);
            const box = a.getBoundingClientRect();
            return [box.left + box.width / 2, box.top + box.height / 2, window.innerHeight];
        })()""")
        left, top, _, height = app.geometry(window)
        menu_bar = height - page_height
        self.desktop.click(left + round(x), top + menu_bar + round(y))

        self.wait_for_file("table.xlsx", sheet)
        self.fixture.wait_report("still-here", after=self.fixture.report_count())
        self.assertEqual(len(self.fixture.reports("loaded")), 1, "the page was not replaced")
        self.assertEqual(app.windows(), [window])

    def test_the_same_name_is_numbered_and_each_file_keeps_its_own_bytes(self):
        bodies = [b"first report", b"second report", b"third report"]
        self.fixture.route("/files/report", lambda request: Response(
            bodies[int(request.query["n"])], content_type="application/pdf",
            headers={"Content-Disposition": 'attachment; filename="report.pdf"'}))
        app, window = self.start_and_load()

        names = ["report.pdf", "report (1).pdf", "report (2).pdf"]
        for n, (name, body) in enumerate(zip(names, bodies)):
            self.download_in_frame(f"/files/report?n={n}")
            self.wait_for_file(name, body)
        self.assertEqual(self.files(), dict(zip(names, bodies)))
        self.assert_nothing_shown(app, window)

    def test_a_suggested_name_with_a_folder_part_lands_numbered_beside_the_untouched_file(self):
        users_file = b"the user's own report, not to be touched"
        (self.downloads / "report.pdf").write_bytes(users_file)
        suggestions = ["reports/2024/report.pdf", "../report.pdf", f"{self.desktop.home}/report.pdf"]
        for n, suggestion in enumerate(suggestions):
            self.fixture.route(f"/files/{n}", attachment(f"download {n}".encode(), suggestion))
        app, window = self.start_and_load()

        for n in range(len(suggestions)):
            self.download_in_frame(f"/files/{n}")
            self.wait_for_file(f"report ({n + 1}).pdf", f"download {n}".encode())
        self.assertEqual((self.downloads / "report.pdf").read_bytes(), users_file)
        self.assertEqual(set(self.files()), {"report.pdf", "report (1).pdf", "report (2).pdf", "report (3).pdf"})
        self.assertFalse((self.desktop.home / "report.pdf").exists())
        self.assertFalse((self.desktop.home / "reports").exists())
        self.assert_nothing_shown(app, window)

    def test_two_downloads_of_one_name_started_together_end_as_two_files(self):
        # Neither response is sent before both requests have arrived, so both downloads
        # choose their destination while neither file has been written.
        both_asked = threading.Barrier(2, timeout=30)

        def together(request):
            both_asked.wait()
            return Response(f"download {request.query['n']}".encode(), content_type="application/pdf",
                            headers={"Content-Disposition": 'attachment; filename="report.pdf"'})

        self.fixture.route("/files/together", together)
        app, window = self.start_and_load()
        self.fixture.run_js("""(() => {
            for (const n of [1, 2]) {
                const frame = document.createElement("iframe");
                frame.src = `/files/together?n=${n}`;
                document.body.append(frame);
            }
            return true;
        })()""")

        harness.wait_until(lambda: sorted(self.files().values()) == [b"download 1", b"download 2"], 30,
                           f"two files with the two downloads' bytes; have {self.files()}")
        self.assertEqual(set(self.files()), {"report.pdf", "report (1).pdf"})
        self.assert_nothing_shown(app, window)


if __name__ == "__main__":
    harness.main()
