"""End-to-end harness: a private desktop (Xvfb, openbox, D-Bus session, temporary HOME)
in which the real program runs against the fixture service, and helpers to look at it
and drive it the way a user would.

Every wait has a deadline and fails the test when the awaited event does not come.
"""

import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from fixture import Fixture, Response  # noqa: F401  (re-exported for tests)

PORT = int(os.environ.get("BRINDLEWICK_E2E_PORT", "47443"))
CERT_DIR = os.environ.get("BRINDLEWICK_E2E_CERT_DIR", "")
OUTPUT = Path(os.environ.get("BRINDLEWICK_E2E_OUTPUT", tempfile.gettempdir() + "/brindlewick-e2e"))


def program(name):
    """Path of a program variant built for the tests (see tests/e2e/CMakeLists.txt)."""
    if name == "production":
        return os.environ["BRINDLEWICK_PRODUCTION_PROGRAM"]
    for pair in os.environ.get("BRINDLEWICK_E2E_PROGRAMS", "").split("|"):
        key, _, value = pair.partition("=")
        if key == name:
            return value
    raise KeyError(f"no program variant named {name}")


# The window manager with no key bindings and no modifier-held mouse bindings of its
# own, so that every key and click a test sends reaches the program.
OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Middle" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Close"><mousebind button="Left" action="Click"><action name="Close"/></mousebind></context>
  </mouse>
</openbox_config>
"""


def wait_until(condition, timeout, what, interval=0.05):
    """Polls `condition` until it returns a true value; fails with `what` at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


# A page policy that blocks the ipc scheme, so that every bridge call takes the
# fallback channel; it allows eval, which the test's control channel uses.
POLICY_BLOCKING_IPC_SCHEME = "default-src 'self'; script-src 'self' 'unsafe-eval'; connect-src 'self'"


def serve_without_ipc_scheme(fixture, path, page, policy=POLICY_BLOCKING_IPC_SCHEME):
    """Serves the site's `page` at `path` under a policy that blocks the ipc scheme."""
    body = (Path(__file__).resolve().parent / "site" / page).read_bytes()
    fixture.route(path, lambda request: Response(
        body, content_type="text/html; charset=utf-8", headers={"Content-Security-Policy": policy}))


def record_outcome(table, case, result):
    """Records what a test observed for one row of the reliability tables (docs/reliability.md).

    Call it once the test's assertions for the row have passed; tests/e2e/outcome_table.py
    prints the rows that a run recorded. Nothing is recorded outside a CTest run.
    """
    folder = os.environ.get("BRINDLEWICK_E2E_OUTCOMES")
    if not folder:
        return
    Path(folder).mkdir(parents=True, exist_ok=True)
    row = {"table": table, "case": case, "result": result, "test": _current_test_id()}
    with open(Path(folder) / "outcomes.jsonl", "a", encoding="utf-8") as out:
        out.write(json.dumps(row, ensure_ascii=False) + "\n")


def _current_test_id():
    frame = sys._getframe(1)
    while frame:
        candidate = frame.f_locals.get("self")
        if isinstance(candidate, unittest.TestCase):
            return candidate.id().split(".", 1)[-1]
        frame = frame.f_back
    return Path(sys.argv[0]).stem


class Desktop:
    """An X server with a window manager and a D-Bus session, and a temporary HOME."""

    def __init__(self, width=1920, height=1080, home=None):
        self.size = (width, height)
        self.root = Path(tempfile.mkdtemp(prefix="brindlewick-desktop-"))
        self.home = Path(home) if home else self.root / "home"
        self._processes = []
        self.env = {}

    def __enter__(self):
        self.home.mkdir(parents=True, exist_ok=True)
        runtime = self.root / "runtime"
        runtime.mkdir(mode=0o700)
        self._start_x()
        self._start_bus()
        self._start_window_manager()
        return self

    def __exit__(self, *exc):
        for process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.root, ignore_errors=True)

    def _start_x(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self._processes.append(xvfb)
        with os.fdopen(read_end) as displays:
            number = displays.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": str(self.home),
            "DISPLAY": self.display,
            "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": str(self.root / "runtime"),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "NO_AT_BRIDGE": "1",
        }

    def _start_bus(self):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env, text=True)
        self._processes.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("the D-Bus session did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_window_manager(self):
        config = self.root / "openbox.xml"
        config.write_text(OPENBOX_CONFIG)
        manager = subprocess.Popen(["openbox", "--sm-disable", "--config-file", str(config)], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._processes.append(manager)
        wait_until(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
                   10, "the window manager")

    def run(self, command, check=True):
        """Runs a tool inside this desktop and returns its standard output."""
        done = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=30)
        if check and done.returncode != 0:
            raise RuntimeError(f"{command} failed: {done.stderr.strip()}")
        return done.stdout

    def record_default_handler(self):
        return HandlerRecorder(self)

    def launch(self, name="brindlewick_e2e", extra_env=None, args=()):
        return App(self, program(name), extra_env or {}, args)

    def launch_path(self, path, extra_env=None, args=()):
        return App(self, str(path), extra_env or {}, args)

    # --- looking at the screen ---------------------------------------------------------
    def screenshot(self, name):
        OUTPUT.mkdir(parents=True, exist_ok=True)
        path = OUTPUT / f"{name}.png"
        self.run(["import", "-window", "root", str(path)])
        return path

    def pixel(self, image, x, y):
        """(red, green, blue) of one pixel of a screenshot."""
        text = subprocess.run(["convert", str(image), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                              capture_output=True, text=True, check=True).stdout
        values = text.splitlines()[1].split("(")[1].split(")")[0].split(",")
        return tuple(int(float(v)) for v in values[:3])

    def work_area(self):
        """(x, y, width, height) of the work area the window manager announces."""
        values = self.run(["xprop", "-root", "_NET_WORKAREA"]).split("=")[1].split(",")
        return tuple(int(v) for v in values[:4])

    # Keys go to the focused window as real X input: events sent to a window directly
    # are marked synthetic, and toolkits rightly ignore those.
    def focus(self, window):
        self.run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
        self.run(["xdotool", "windowfocus", "--sync", str(window)], check=False)

    def key(self, window, *keys):
        self.focus(window)
        self.run(["xdotool", "key", "--clearmodifiers", *keys])

    def type_text(self, window, text):
        self.focus(window)
        self.run(["xdotool", "type", "--delay", "20", text])

    def click(self, x, y, button=1, modifiers=()):
        command = ["xdotool", "mousemove", "--sync", str(x), str(y)]
        for modifier in modifiers:
            command += ["keydown", modifier]
        command += ["click", str(button)]
        for modifier in reversed(modifiers):
            command += ["keyup", modifier]
        self.run(command)


def _no_core_dumps():
    # Some tests end the program with an abort on purpose.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class HandlerRecorder:
    """The desktop's default handler for web, mail, telephone and other addresses and for
    common file types, replaced by a script that writes down what it was asked to open.
    The real xdg-open finds it through the desktop's own XDG configuration."""

    TYPES = ["x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto", "x-scheme-handler/tel",
             "x-scheme-handler/ftp", "x-scheme-handler/custom-scheme", "text/plain", "application/pdf",
             "application/octet-stream", "inode/directory", "image/png"]

    def __init__(self, desktop):
        self.log = desktop.home / "opened.log"
        script = desktop.home / ".local/bin/record-open"
        script.parent.mkdir(parents=True, exist_ok=True)
        script.write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{self.log}"\n')
        script.chmod(0o755)
        applications = desktop.home / ".local/share/applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / "recorder.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + str(script) + " %u\n"
            "MimeType=" + ";".join(self.TYPES) + ";\n")
        config = desktop.home / ".config"
        config.mkdir(parents=True, exist_ok=True)
        (config / "mimeapps.list").write_text(
            "[Default Applications]\n" + "".join(f"{t}=recorder.desktop\n" for t in self.TYPES))

    def lines(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def clear(self):
        self.log.unlink(missing_ok=True)


class App:
    """One run of a program variant inside a desktop."""

    def __init__(self, desktop, path, extra_env, args):
        self.desktop = desktop
        OUTPUT.mkdir(parents=True, exist_ok=True)
        self._stderr_path = Path(tempfile.mkstemp(prefix="app-stderr-", dir=OUTPUT)[1])
        self._stderr = open(self._stderr_path, "wb")
        self.process = subprocess.Popen([path, *args], env={**desktop.env, **extra_env}, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self._stderr, cwd=str(desktop.home),
                                        preexec_fn=_no_core_dumps)
        self.pid = self.process.pid

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self._stderr.close()

    @property
    def stderr(self):
        self._stderr.flush()
        return self._stderr_path.read_bytes().decode("utf-8", "replace")

    def close(self, window):
        """Asks the window manager to close the window, as its close button does."""
        self.desktop.run(["wmctrl", "-i", "-c", hex(window)])

    def wait_exit(self, timeout=30):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {timeout} s") from None

    # --- windows ---------------------------------------------------------------------------
    def windows(self):
        """The program's visible top-level windows (X window ids)."""
        out = self.desktop.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)], check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, timeout=30):
        windows = wait_until(lambda: self.windows(), timeout, "the program's window")
        return windows[0]

    def title(self, window):
        return self.desktop.run(["xdotool", "getwindowname", str(window)]).strip()

    def geometry(self, window):
        """(x, y, width, height) of the window's client area on the screen."""
        info = self.desktop.run(["xwininfo", "-id", str(window)])
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return tuple(int(fields[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def frame_extents(self, window):
        """(left, right, top, bottom) decoration sizes that the window manager adds."""
        out = self.desktop.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], check=False)
        if "=" not in out:
            return (0, 0, 0, 0)
        return tuple(int(v) for v in out.split("=")[1].split(","))

    # --- processes -----------------------------------------------------------------------
    def descendants(self):
        """{pid: command name} of every process started below the program."""
        parents = {}
        for entry in Path("/proc").iterdir():
            if entry.name.isdigit():
                try:
                    stat = (entry / "stat").read_text()
                except OSError:
                    continue
                name = stat[stat.index("(") + 1:stat.rindex(")")]
                parent = int(stat[stat.rindex(")") + 2:].split()[1])
                parents[int(entry.name)] = (parent, name)
        found, frontier = {}, {self.pid}
        while frontier:
            children = {pid for pid, (parent, _) in parents.items() if parent in frontier}
            for pid in children:
                found[pid] = parents[pid][1]
            frontier = children
        return found

    def web_processes(self):
        return [pid for pid, name in self.descendants().items() if name.startswith("WebKitWebProces")]


class E2ETestCase(unittest.TestCase):
    """Gives each test a fresh desktop and fixture; `self.fixture`, `self.desktop`."""

    def setUp(self):
        self.fixture = Fixture(PORT, CERT_DIR).__enter__()
        self.addCleanup(self.fixture.__exit__, None, None, None)
        self.desktop = Desktop().__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)

    def start(self, name="brindlewick_e2e", extra_env=None):
        app = self.desktop.launch(name, extra_env)
        self.addCleanup(app.__exit__, None, None, None)
        return app

    def start_and_load(self, name="brindlewick_e2e"):
        """Starts the program and waits for the fixture's home page to report that it loaded."""
        app = self.start(name)
        window = app.wait_window()
        self.fixture.wait_report("loaded", timeout=60)
        return app, window

    def open_page(self, path, timeout=30):
        """Sends the current page to `path` and returns the new page's 'loaded' report."""
        after = self.fixture.report_count()
        # Without waiting for the command's reply, which the navigation may cut off.
        self.fixture.send_js(f"location.href = {json.dumps(path)}")
        return self.fixture.wait_report("loaded", lambda report: report["href"].endswith(path), timeout, after)


class _CountingResult(unittest.TextTestResult):
    """Counts tests rather than failure entries: each failing subtest adds an entry of its own."""

    def failed_tests(self):
        entries = self.failures + self.errors
        names = {_owning_test_id(test) for test, _ in entries}
        names.update(test.id() for test in self.unexpectedSuccesses)
        return names


def _owning_test_id(test):
    # A failing subtest is reported as a _SubTest whose test_case is the owning test.
    return getattr(test, "test_case", test).id()


def main():
    """Runs the tests of the calling module and ends with the 'N passed, N failed' line."""
    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2, resultclass=_CountingResult)
    program_module = unittest.main(module="__main__", testRunner=runner, exit=False)
    result = program_module.result
    failed = len(result.failed_tests())
    skipped = len(result.skipped)
    passed = result.testsRun - failed - skipped
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    sys.exit(1 if failed or result.testsRun == 0 else 0)
