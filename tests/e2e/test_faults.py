"""Faults that the program outlives: its web content process or its network process killed
while the page is busy, a Downloads folder that is missing, read-only or full while a file
downloads, and a HOME that does not exist. After each one the window is still there, the
page works and nothing of the user's is lost."""

import json
import os
import shutil
import signal
import subprocess
import threading
import time
from pathlib import Path

import harness
from harness import Response

TABLE = "Faults"
LATER_DOWNLOAD = b"%PDF-1.4 a later download"
WORKERS = 48
# What only a crash or a broken invariant writes to standard error.
CRASH_MARKS = ("CRITICAL", "-ERROR **", "Segmentation fault", "Aborted", "core dumped", "terminate called")
# The fixture's home page served with a policy that blocks the "ipc" scheme, so that every
# call takes the fallback channel; eval stays allowed for the fixture's control channel.
BLOCKED_SCHEME_PAGE = "/faults-blocked-scheme.html"

# Each worker keeps one call outstanding and starts its next when the answer comes, so that
# WORKERS calls are in flight at every moment. Every answer is compared with the one its call
# must get, and the page reports its count every 100 ms.
PUMP = """(calls, workers) => {
    const state = { settled: 0, wrong: [] };
    const work = (n) => {
        const [command, args, expected] = calls[n % calls.length];
        __HOST_INTERNALS__.invoke(command, args).then((value) => ["ok", value], (error) => ["error", error])
            .then((outcome) => {
                state.settled++;
                if (JSON.stringify(outcome) !== JSON.stringify(expected)) state.wrong.push([command, outcome]);
                work(n + 1);
            });
    };
    for (let n = 0; n < workers; n++) work(n);
    setInterval(() => fixtureReport("pump", { settled: state.settled, wrong: state.wrong.slice(0, 3) }), 100);
    return true;
}"""

# `count` calls at once; answers the calls whose outcome was not the expected one.
BATCH = """(calls, count) => Promise.all(Array.from({ length: count }, (_, n) => {
    const [command, args, expected] = calls[n % calls.length];
    return __HOST_INTERNALS__.invoke(command, args).then((value) => ["ok", value], (error) => ["error", error])
        .then((outcome) => JSON.stringify(outcome) === JSON.stringify(expected) ? null : [command, outcome]);
})).then((outcomes) => outcomes.filter((outcome) => outcome !== null))"""

# Starts the program in a mount namespace of its own in which HOME's Downloads folder is a
# small file system ($1 bytes) seeded from the folder $2, read-only when $3 says so.
PRIVATE_DOWNLOADS = """
downloads="$HOME/Downloads"
mount -t tmpfs -o "size=$1,mode=0755" brindlewick-downloads "$downloads" || exit 70
cp -a "$2/." "$downloads/" || exit 70
if [ "$3" = read-only ]; then mount -o remount,ro "$downloads" || exit 70; fi
shift 3
exec "$@"
"""


class SlowAttachment:
    """A route that sends an attachment of `size` bytes in chunks with a pause after each, and
    notes how much went out before the transfer ended, whole or cut off by the client. With
    `hold_at`, it stops after that many bytes until `release` is set, so that a test can act
    while the download is certainly under way."""

    def __init__(self, fixture, path, name, size, chunk=64 * 1024, pause=0.02, hold_at=None):
        self.size, self.chunk, self.pause, self.hold_at = size, chunk, pause, hold_at
        self.sent = 0
        self.requested = threading.Event()
        self.holding = threading.Event()
        self.release = threading.Event()
        self.ended = threading.Event()
        self.headers = {"Content-Disposition": f'attachment; filename="{name}"'}
        fixture.route(path, self.respond)

    def respond(self, request):
        self.requested.set()
        return Response(content_type="application/octet-stream", headers=self.headers, stream=self.chunks(),
                        length=self.size)

    def chunks(self):
        try:
            while self.sent < self.size:
                if self.hold_at is not None and self.sent >= self.hold_at and not self.release.is_set():
                    self.holding.set()
                    self.release.wait(60)
                piece = min(self.chunk, self.size - self.sent)
                yield b"\xab" * piece
                self.sent += piece  # the write of the piece has returned
                time.sleep(self.pause)
        finally:
            self.ended.set()

    def wait_holding(self, timeout=30):
        harness.wait_until(self.holding.is_set, timeout, f"the download to reach {self.hold_at} bytes")

    def wait_cut_off(self, timeout=60):
        """Waits until the transfer has ended; answers whether the client cut it off."""
        harness.wait_until(self.ended.is_set, timeout, "the end of the attachment's transfer")
        return self.sent < self.size


class Faults(harness.E2ETestCase):
    def setUp(self):
        super().setUp()
        self.downloads = self.desktop.home / "Downloads"
        harness.serve_without_ipc_scheme(self.fixture, BLOCKED_SCHEME_PAGE, "index.html")

    # --- helpers ---------------------------------------------------------------------------
    def start_path(self, command, extra_env=None):
        app = self.desktop.launch_path(command[0], extra_env, args=command[1:])
        self.addCleanup(app.__exit__, None, None, None)
        return app

    def wait_loaded(self, app, after=0, timeout=60):
        try:
            return self.fixture.wait_report("loaded", timeout=timeout, after=after)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; program stderr: {app.stderr}") from None

    def call(self, command, args=None):
        """Calls a host command from the page: ("ok", value) or ("error", text)."""
        return tuple(self.fixture.run_js(
            f"__HOST_INTERNALS__.invoke({json.dumps(command)}, {json.dumps(args or {})})"
            ".then((value) => ['ok', value], (error) => ['error', error])"))

    def calls(self):
        """One call of each command, with the outcome it must have; the folder holds kept.txt."""
        return [
            ["download_dir", {}, ["ok", str(self.downloads)]],
            ["reveal_download", {"name": "kept.txt"}, ["ok", None]],
            ["open_download", {"name": "нет.pdf"}, ["error", "Файл не найден в «Загрузках»: нет.pdf"]],
        ]

    def batch_errors(self, count):
        return self.fixture.run_js(f"({BATCH})({json.dumps(self.calls())}, {count})", timeout=60)

    def download_in_frame(self, address):
        self.fixture.run_js(f"""(() => {{
            const frame = document.createElement("iframe");
            frame.src = {json.dumps(address)};
            document.body.append(frame);
            return true;
        }})()""")

    def assert_alive(self, app, window):
        """Running, one window, and nothing on standard error that only a crash writes."""
        self.assertIsNone(app.process.poll(), f"the program ended; stderr: {app.stderr}")
        self.assertEqual(app.windows(), [window])
        errors = app.stderr
        for mark in CRASH_MARKS:
            self.assertNotIn(mark, errors)

    def processes_named(self, app, prefix):
        return sorted(pid for pid, name in app.descendants().items() if name.startswith(prefix))

    # --- the web content process ---------------------------------------------------------
    def kill_web_processes_while_calls_run(self, app, window, address):
        """Keeps WORKERS calls in flight from the page at `address`, kills every web content
        process, and checks that the page comes back in the same window with a bridge that
        answers. Answers how many calls had settled."""
        page = self.fixture.current_client
        after = self.fixture.report_count()
        self.fixture.run_js(f"({PUMP})({json.dumps(self.calls())}, {WORKERS})")
        busy = self.fixture.wait_report("pump", lambda r: r["client"] == page and r["settled"] >= 500, 60,
                                        after=after)
        self.assertEqual(busy["wrong"], [])
        killed = app.web_processes()
        self.assertTrue(killed, "the page runs in a web content process")
        before_kill = self.fixture.report_count()
        for pid in killed:
            os.kill(pid, signal.SIGKILL)

        reloaded = self.wait_loaded(app, after=before_kill)
        self.assertNotEqual(reloaded["client"], page, "a new document was loaded")
        self.assertEqual(reloaded["href"], self.fixture.url(address))
        self.assertTrue(reloaded["desktopHost"], "the bridge's scripts are in the reloaded page")
        self.assertTrue(set(app.web_processes()).isdisjoint(killed))
        pumped = [r for r in self.fixture.reports("pump") if r["client"] == page]
        self.assertEqual([r["wrong"] for r in pumped if r["wrong"]], [], "every answer before the kill was right")

        self.assertEqual(self.batch_errors(300), [], "the reloaded page's calls get their own answers")
        self.assertEqual(self.call("download_dir"), ("ok", str(self.downloads)))
        self.assert_alive(app, window)
        return pumped[-1]["settled"]

    def test_web_content_process_killed_while_calls_are_in_flight(self):
        self.downloads.mkdir()
        (self.downloads / "kept.txt").write_text("kept")
        attachment = SlowAttachment(self.fixture, "/files/big", "report.pdf", 2 * 1024 * 1024,
                                    hold_at=1024 * 1024)
        app, window = self.start_and_load()
        # A download under way belongs to the network process: the page's end must not end it.
        self.download_in_frame("/files/big")
        attachment.wait_holding()

        settled = self.kill_web_processes_while_calls_run(app, window, "/")
        attachment.release.set()
        self.assertFalse(attachment.wait_cut_off(), "the download went on to its end")
        download = self.downloads / "report.pdf"
        harness.wait_until(lambda: download.is_file() and download.stat().st_size == attachment.size, 30,
                           f"the whole download; have {sorted(self.files(self.downloads))}")
        self.assertEqual(download.read_bytes(), b"\xab" * attachment.size)
        harness.record_outcome(
            TABLE, f"Web content process killed (SIGKILL) with {WORKERS} calls in flight over the \"ipc\" scheme "
            "and a download under way",
            f"the page reloaded in the same window; the old page's calls were dropped ({settled} had settled, "
            "all with the right answer); 300 calls at once from the reloaded page got their own answers; "
            "the download completed with all its bytes; no crash or critical line")

        # The same on a page whose policy blocks the scheme: the answers travel as scripts
        # that the host runs in the page, and none may reach the reloaded one.
        before = self.fixture.report_count()
        self.fixture.send_js(f"location.href = {json.dumps(BLOCKED_SCHEME_PAGE)}")
        self.wait_loaded(app, after=before)
        self.fixture.run_js("""document.addEventListener("securitypolicyviolation",
            (event) => fixtureReport("blocked", { uri: event.blockedURI })), true""")
        settled = self.kill_web_processes_while_calls_run(app, window, BLOCKED_SCHEME_PAGE)
        self.assertTrue(self.fixture.wait_report("blocked", lambda r: r["uri"].startswith("ipc:"), after=before),
                        "the calls did take the fallback channel")
        harness.record_outcome(
            TABLE, f"Web content process killed with {WORKERS} calls in flight over the fallback channel",
            f"the page reloaded in the same window; the old page's calls were dropped ({settled} had settled, all "
            "with the right answer); 300 calls at once from the reloaded page got their own answers")

    # --- the network process ---------------------------------------------------------------
    def test_network_process_killed_during_a_download(self):
        users = self.users_report(self.downloads)
        (self.downloads / "kept.txt").write_text("kept")
        attachment = SlowAttachment(self.fixture, "/files/big", "report.pdf", 4 * 1024 * 1024,
                                    hold_at=1024 * 1024)
        self.route_later_download()
        app, window = self.start_and_load()
        self.fixture.run_js("document.cookie = 'visit=first; max-age=31536000; Secure; SameSite=Lax'; true")
        network = self.processes_named(app, "WebKitNetwork")
        self.assertTrue(network, "the program has a network process")
        page = self.fixture.current_client

        self.download_in_frame("/files/big")
        attachment.wait_holding()
        harness.wait_until(lambda: (self.downloads / "report (1).pdf").exists(), 30, "the download's file")
        for pid in network:
            os.kill(pid, signal.SIGKILL)
        killed_at = time.monotonic()
        attachment.release.set()
        self.assertTrue(attachment.wait_cut_off(), "the download ended with its network process")
        # The page stays, and its own requests (the fixture's control channel) work again.
        self.assertEqual(self.fixture.run_js("location.href"), self.fixture.url("/"))
        recovered = time.monotonic() - killed_at
        restarted = self.processes_named(app, "WebKitNetwork")
        self.assertTrue(restarted and set(restarted).isdisjoint(network), "a new network process serves the page")
        harness.wait_until(lambda: self.files(self.downloads) == {**users, "kept.txt": b"kept"}, 30,
                           f"the download to leave nothing behind; have {sorted(self.files(self.downloads))}")

        # What a user does next: load the page again, and download the file again.
        before = self.fixture.report_count()
        self.fixture.send_js("location.reload()")
        reloaded = self.wait_loaded(app, after=before)
        self.assertNotEqual(reloaded["client"], page)
        self.assertEqual(reloaded["href"], self.fixture.url("/"))
        self.assertIn("visit=first", reloaded["cookie"], "the stored cookie is still there")
        self.assertEqual(self.batch_errors(300), [])
        self.download_later_and_check(app, window, self.downloads)
        self.assertEqual(self.files(self.downloads),
                         {**users, "kept.txt": b"kept", "report (1).pdf": LATER_DOWNLOAD})
        harness.record_outcome(
            TABLE, "Network process killed (SIGKILL) during a 4 MiB download",
            f"the program kept running and the page stayed; its requests worked again after {recovered:.1f} s "
            f"over a new network process; the download stopped after {attachment.sent} bytes and left nothing "
            "behind (was: an empty report (1).pdf and WebKit's partial file); a reload loaded the page with its "
            "stored cookie; 300 calls at once got their own answers; the next download landed as report (1).pdf")

    # --- the Downloads folder -------------------------------------------------------------
    def start_with_private_downloads(self, size, seed, read_only=False):
        """Starts the program with HOME's Downloads folder a small file system of its own
        (`size` bytes, holding the files of the folder `seed`), in a private mount namespace:
        the test runs as root in CI, and permissions do not stop root. Answers the program and
        the folder as the program sees it."""
        if os.geteuid() != 0:
            self.skipTest("a Downloads folder of its own small or read-only file system needs a private mount "
                          "namespace and a mount, which only root can make")
        self.downloads.mkdir()
        script = ["/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", PRIVATE_DOWNLOADS,
                  "sh", str(size), str(seed), "read-only" if read_only else "read-write",
                  harness.program("brindlewick_e2e")]
        app = self.start_path(script)
        try:
            window = app.wait_window()
        except AssertionError as failure:
            raise AssertionError(f"{failure}; exit status {app.process.poll()}; stderr: {app.stderr}") from None
        self.wait_loaded(app)
        return app, window, Path(f"/proc/{app.pid}/root{self.downloads}")

    def remount(self, app, options):
        subprocess.run(["nsenter", "--target", str(app.pid), "--mount", "mount", "-o", f"remount,{options}",
                        str(self.downloads)], check=True, timeout=30)

    def files(self, folder):
        """{name: bytes} of the folder's files; one that goes while it is read (a temporary
        file of a download under way) is left out."""
        found = {}
        for path in folder.iterdir():
            try:
                found[path.name] = path.read_bytes()
            except FileNotFoundError:
                pass
        return found

    def users_report(self, folder):
        folder.mkdir(parents=True, exist_ok=True)
        body = b"%PDF-1.4 the user's own report " + bytes(range(256)) * 64
        (folder / "report.pdf").write_bytes(body)
        return {"report.pdf": body}

    def route_later_download(self):
        self.fixture.route("/files/after", lambda request: Response(
            LATER_DOWNLOAD, content_type="application/pdf",
            headers={"Content-Disposition": 'attachment; filename="report.pdf"'}))

    def download_later_and_check(self, app, window, folder):
        """A later download of report.pdf lands as report (1).pdf beside the user's report."""
        self.download_in_frame("/files/after")
        later = folder / "report (1).pdf"
        harness.wait_until(lambda: later.is_file() and later.read_bytes() == LATER_DOWNLOAD, 30,
                           f"the later download; have {sorted(self.files(folder))}")
        self.assert_alive(app, window)

    def fail_then_download(self, app, window, folder, attachment, heal, cancelled=True):
        """Downloads the attachment into the faulty folder and waits for its transfer to end,
        cut off when the download is `cancelled` at its start; checks that nothing is shown,
        heals the folder and checks that a later download lands where the failed one would
        have."""
        loaded = len(self.fixture.reports("loaded"))
        self.download_in_frame("/files/big")
        cut_off = attachment.wait_cut_off()
        if cancelled:
            self.assertTrue(cut_off, "the download was cancelled before its end")
        self.assertEqual(app.windows(), [window], "no dialog")
        self.assertEqual(self.fixture.run_js("location.href"), self.fixture.url("/"), "the page stays")
        self.assertEqual(len(self.fixture.reports("loaded")), loaded)

        heal()
        self.route_later_download()
        self.download_later_and_check(app, window, folder)

    def assert_no_download_anywhere(self, folder):
        self.assertEqual(sorted(folder.rglob("report*")) + sorted(folder.rglob("*.wkdownload")), [])

    def test_downloads_folder_missing(self):
        attachment = SlowAttachment(self.fixture, "/files/big", "report.pdf", 4 * 1024 * 1024, chunk=16 * 1024,
                                    pause=0.05)
        app, window = self.start_and_load()
        users = {}

        def heal():
            self.assertFalse(self.downloads.exists(), "the folder was not created")
            self.assert_no_download_anywhere(self.desktop.home)
            users.update(self.users_report(self.downloads))

        self.fail_then_download(app, window, self.downloads, attachment, heal)
        self.assertEqual(self.files(self.downloads), {**users, "report (1).pdf": LATER_DOWNLOAD})
        harness.record_outcome(
            TABLE, "Downloads folder missing when a download starts",
            f"the download was cancelled (its transfer stopped after {attachment.sent} of {attachment.size} "
            "bytes); nothing shown; the folder was not created and nothing landed anywhere in HOME; once the folder existed a download "
            "landed in it")

    def test_downloads_folder_read_only(self):
        attachment = SlowAttachment(self.fixture, "/files/big", "report.pdf", 4 * 1024 * 1024, chunk=16 * 1024,
                                    pause=0.05)
        seed = self.desktop.root / "seed"
        users = self.users_report(seed)
        if os.geteuid() == 0:
            # Permissions do not stop root: the folder is a file system mounted read-only.
            how = "a read-only mount"
            app, window, folder = self.start_with_private_downloads(4 * 1024 * 1024, seed, read_only=True)
        else:
            how = "mode 0555"
            shutil.copytree(seed, self.downloads)
            self.downloads.chmod(0o555)
            folder = self.downloads
            app, window = self.start_and_load()

        def heal():
            self.assertEqual(self.files(folder), users)
            if os.geteuid() == 0:
                self.remount(app, "rw")
            else:
                self.downloads.chmod(0o755)

        self.fail_then_download(app, window, folder, attachment, heal)
        self.assertEqual(self.files(folder), {**users, "report (1).pdf": LATER_DOWNLOAD})
        harness.record_outcome(
            TABLE, f"Downloads folder read-only ({how}) when a download starts",
            f"the download was cancelled (its transfer stopped after {attachment.sent} of {attachment.size} "
            "bytes); nothing shown; the user's report.pdf kept its bytes and nothing was added; once writable, a download landed as "
            "report (1).pdf")

    def test_downloads_folder_fills_up_during_a_download(self):
        room = 1024 * 1024
        attachment = SlowAttachment(self.fixture, "/files/big", "report.pdf", 8 * room, pause=0.01)
        seed = self.desktop.root / "seed"
        users = self.users_report(seed)
        app, window, folder = self.start_with_private_downloads(room, seed)

        def heal():
            # The failed download's bytes are gone, so the folder has room again.
            harness.wait_until(lambda: self.files(folder) == users, 30,
                               f"the failed download to leave nothing behind; have {sorted(self.files(folder))}")

        # WebKit may have taken in the whole transfer before a write failed.
        self.fail_then_download(app, window, folder, attachment, heal, cancelled=False)
        self.assertGreaterEqual(attachment.sent, room - len(users["report.pdf"]), "the folder did fill up")
        self.assertEqual(self.files(folder), {**users, "report (1).pdf": LATER_DOWNLOAD})
        harness.record_outcome(
            TABLE, "Downloads folder full during a download (1 MiB file system, 8 MiB download)",
            f"the download failed ({attachment.sent} bytes had been sent); nothing shown; nothing was left "
            "under report (1).pdf nor as a temporary file; the user's report.pdf kept its bytes; the next "
            "download landed as report (1).pdf")

    # --- HOME --------------------------------------------------------------------------------
    def test_home_that_does_not_exist(self):
        # Nothing but the web view's own data folders, where the XDG variables put them, may
        # appear in a HOME that did not exist; never a Downloads folder or a download.
        home = self.desktop.root / "no-such-home"
        no_xdg = {"XDG_CONFIG_HOME": "", "XDG_DATA_HOME": "", "XDG_CACHE_HOME": ""}
        variants = [
            ("the XDG folders elsewhere", {}, set()),
            ("no XDG folders set", no_xdg, {".cache", ".local"}),
        ]
        for n, (variant, xdg, allowed) in enumerate(variants):
            with self.subTest(variant):
                shutil.rmtree(home, ignore_errors=True)
                attachment = SlowAttachment(self.fixture, f"/files/big-{n}", "report.pdf", 4 * 1024 * 1024,
                                            chunk=16 * 1024, pause=0.05)
                before = self.fixture.report_count()
                app = self.start("brindlewick_e2e", {"HOME": str(home), **xdg})
                try:
                    created = self.run_without_home(app, home, f"/files/big-{n}", attachment, allowed, before)
                finally:
                    app.__exit__(None, None, None)  # a later start would hand over to this one
                harness.record_outcome(
                    TABLE, f"HOME set to a folder that does not exist, {variant}",
                    "the window opened and loaded the page; download_dir answered HOME/Downloads; a download was "
                    f"cancelled (its transfer stopped after {attachment.sent} of {attachment.size} bytes); "
                    + (f"HOME then held only {', '.join(sorted(created))} (the web view's data)" if created
                       else "nothing was created at HOME")
                    + "; once HOME/Downloads existed a download landed in it; closing the window ended the "
                    "program with status 0")

    def run_without_home(self, app, home, address, attachment, allowed, reports_before):
        """Checks one run with the missing `home`; answers what was created in it."""
        window = app.wait_window()
        self.wait_loaded(app, after=reports_before)
        self.assertEqual(self.call("download_dir"), ("ok", f"{home}/Downloads"))
        self.download_in_frame(address)
        self.assertTrue(attachment.wait_cut_off(), "the download was cancelled before its end")
        created = {p.name for p in home.iterdir()} if home.exists() else set()
        self.assertLessEqual(created, allowed, "only the web view's data folders")
        self.assertFalse((home / "Downloads").exists())
        self.assert_no_download_anywhere(self.desktop.root)
        self.assert_alive(app, window)

        (home / "Downloads").mkdir(parents=True)
        self.route_later_download()
        self.download_in_frame("/files/after")
        harness.wait_until(lambda: self.files(home / "Downloads") == {"report.pdf": LATER_DOWNLOAD}, 30,
                           "a download once HOME/Downloads exists")
        app.close(window)
        self.assertEqual(app.wait_exit(30), 0, app.stderr)
        return created


if __name__ == "__main__":
    harness.main()
