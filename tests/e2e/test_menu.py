"""The application menu: its structure as the running program exports it, the shortcuts
that end the program, edit the page's field and change the window, and the About dialog
with the name, the version and nothing else."""

import harness
from gi.repository import Gio, GLib

APP_ID = "localhost.brindlewick"
APP_PATH = "/localhost/brindlewick"

# One line per entry: label, accelerator, action, "(disabled)"; "---" between sections.
EXPECTED_MENUS = [
    ("Brindlewick", [
        "About Brindlewick app.about",
        "---",
        "Services > app.services (disabled)",
        "---",
        "Hide Brindlewick [<Primary>h] app.hide",
        "Hide Others [<Alt><Primary>h] app.hide-others (disabled)",
        "---",
        "Quit Brindlewick [<Primary>q] app.quit",
    ]),
    ("File", ["Close Window [<Primary>w] app.close-window"]),
    ("Edit", [
        "Undo [<Primary>z] app.undo",
        "Redo [<Shift><Primary>z] app.redo",
        "---",
        "Cut [<Primary>x] app.cut",
        "Copy [<Primary>c] app.copy",
        "Paste [<Primary>v] app.paste",
        "Select All [<Primary>a] app.select-all",
    ]),
    ("View", ["Toggle Full Screen [F11] app.toggle-full-screen"]),
    ("Window", [
        "Minimize [<Primary>m] app.minimize",
        "Zoom app.zoom",
        "---",
        "Close Window [<Primary>w] app.close-window",
    ]),
    ("Help", []),
]


def connect(address):
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def call(bus, name, path, interface, method, arguments=None):
    return bus.call_sync(name, path, interface, method, arguments, None, Gio.DBusCallFlags.NONE, 10000,
                         None).unpack()


def exported_menus(bus):
    """{(group, menu): [item attributes]} of every menu reachable from the menu bar, read
    the way a desktop shell reads them (org.gtk.Menus)."""
    path = APP_PATH + "/menus/menubar"
    menus, requested, pending = {}, set(), {0}
    while pending:
        groups = sorted(pending - requested)
        requested |= pending
        if not groups:
            break
        pending = set()
        for group, menu, items in call(bus, APP_ID, path, "org.gtk.Menus", "Start", GLib.Variant("(au)", (groups,)))[0]:
            menus[(group, menu)] = items
            pending |= {item[link][0] for item in items for link in (":section", ":submenu") if link in item}
        call(bus, APP_ID, path, "org.gtk.Menus", "End", GLib.Variant("(au)", (groups,)))
    return menus


def layout(menus, key, enabled):
    """The lines of one menu; sections become "---" separators, as the menu draws them."""
    sections, items = [], []
    for item in menus.get(key, []):  # an empty menu is not listed
        if ":section" in item:
            sections.append(layout(menus, tuple(item[":section"]), enabled))
            continue
        line = item["label"]
        if ":submenu" in item:
            line += " >" + "".join(" " + entry for entry in layout(menus, tuple(item[":submenu"]), enabled))
        if "accel" in item:
            line += f" [{item['accel']}]"
        if "action" in item:
            line += " " + item["action"]
            if not enabled.get(item["action"].removeprefix("app."), False):
                line += " (disabled)"
        items.append(line)
    if items:
        sections.append(items)
    lines = []
    for section in filter(None, sections):
        lines += (["---"] if lines else []) + section
    return lines


class Accessibility:
    """The accessibility bus, on which GTK publishes each window's widgets."""

    ACCESSIBLE = "org.a11y.atspi.Accessible"

    def __init__(self, desktop):
        session = connect(desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.bus = connect(call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")[0])

    def _children(self, node):
        return call(self.bus, *node, self.ACCESSIBLE, "GetChildren")[0]

    def _name(self, node):
        return call(self.bus, node[0], node[1], "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", (self.ACCESSIBLE, "Name")))[0]

    def window(self, title):
        root = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        for application in self._children(root):
            for window in self._children(application):
                if self._name(window) == title:
                    return window
        return None

    def shown(self, node, roles=("label", "button", "text", "link", "toggle button")):
        """(role, name) of every widget of those roles below node that takes up space."""
        found = []
        for child in self._children(node):
            role = call(self.bus, *child, self.ACCESSIBLE, "GetRoleName")[0]
            _, _, width, height = call(self.bus, *child, "org.a11y.atspi.Component", "GetExtents",
                                       GLib.Variant("(u)", (0,)))[0]
            if width > 0 and height > 0:
                if role in roles:
                    found.append((role, self._name(child)))
                found += self.shown(child, roles)
        return found


class Menu(harness.E2ETestCase):
    def window_state(self, window):
        return self.desktop.run(["xprop", "-id", str(window), "_NET_WM_STATE"])

    def wait_state(self, window, present, absent=(), what=""):
        harness.wait_until(lambda: all(s in self.window_state(window) for s in present)
                           and not any(s in self.window_state(window) for s in absent), 10, what)

    def choose(self, app, window, menu, item):
        """Chooses a menu item with the keyboard, as a user does: F10 opens the first menu,
        Right the next one, Down moves to the next item. Each menu opens as a window of
        its own; a key that comes before that window would reach the page instead."""
        shown = set(app.windows())
        self.desktop.key(window, "F10")
        for step in range(menu + 1):
            if step:
                self.desktop.key(window, "Right")
            opened = harness.wait_until(lambda: set(app.windows()) - shown, 10, f"menu {step} to open")
            shown |= opened
        for _ in range(item):
            self.desktop.key(window, "Down")
        self.desktop.key(window, "Return")

    def about_windows(self):
        return self.desktop.run(["xdotool", "search", "--onlyvisible", "--name", "^About Brindlewick$"],
                                check=False).split()

    def test_menu_bar_as_the_running_program_exports_it(self):
        self.start_and_load()
        bus = connect(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        enabled = {name: description[0]
                   for name, description in call(bus, APP_ID, APP_PATH, "org.gtk.Actions", "DescribeAll")[0].items()}
        menus = exported_menus(bus)
        bar = [(item["label"], layout(menus, tuple(item[":submenu"]), enabled)) for item in menus[(0, 0)]]
        self.assertEqual(bar, EXPECTED_MENUS)

    def test_close_window_and_quit_end_the_program_with_status_0(self):
        routes = {
            "Primary+W": lambda app, window: self.desktop.key(window, "ctrl+w"),
            "Primary+Q": lambda app, window: self.desktop.key(window, "ctrl+q"),
            "File, Close Window": lambda app, window: self.choose(app, window, 1, 0),
            "Window, Close Window": lambda app, window: self.choose(app, window, 4, 2),
        }
        for route, perform in routes.items():
            with self.subTest(route):
                reports_before = self.fixture.report_count()
                app = self.start()
                window = app.wait_window()
                self.fixture.wait_report("loaded", timeout=60, after=reports_before)
                perform(app, window)
                self.assertEqual(app.wait_exit(30), 0, app.stderr)

    def test_edit_shortcuts_act_on_the_focused_field(self):
        app, window = self.start_and_load()
        self.fixture.run_js("""(() => {
            const note = document.getElementById("note");
            note.addEventListener("input", () => fixtureReport("note", { value: note.value }));
            note.focus();
            return document.activeElement === note;
        })()""")

        def expect_value(keys, value):
            before = self.fixture.report_count()
            self.desktop.key(window, *keys)
            self.fixture.wait_report("note", lambda report: report["value"] == value, timeout=10, after=before)

        before = self.fixture.report_count()
        self.desktop.type_text(window, "hello world")
        self.fixture.wait_report("note", lambda report: report["value"] == "hello world", timeout=10, after=before)
        self.desktop.key(window, "ctrl+a")
        harness.wait_until(lambda: self.fixture.run_js(
            "[document.activeElement.selectionStart, document.activeElement.selectionEnd]") == [0, 11],
            10, "the whole field to be selected")
        expect_value(["ctrl+x"], "")
        expect_value(["ctrl+v"], "hello world")
        expect_value(["ctrl+z"], "")
        expect_value(["ctrl+shift+z"], "hello world")
        self.desktop.key(window, "ctrl+a")
        self.desktop.key(window, "ctrl+c")
        self.desktop.key(window, "End")
        expect_value(["ctrl+v"], "hello worldhello world")

    def test_window_shortcuts_and_zoom(self):
        app, window = self.start_and_load()
        self.fixture.run_js("""(() => {
            document.addEventListener("keydown", (event) =>
                fixtureReport("key", { key: event.key, ctrl: event.ctrlKey }));
            return true;
        })()""")
        for keys in (["F11"], ["ctrl+super+f"]):
            self.desktop.key(window, *keys)
            self.wait_state(window, ["_NET_WM_STATE_FULLSCREEN"], what=f"{keys} to enter full screen")
            self.desktop.key(window, *keys)
            self.wait_state(window, [], ["_NET_WM_STATE_FULLSCREEN"], what=f"{keys} to leave full screen")

        # Ctrl+F stays the page's own key.
        before = self.fixture.report_count()
        self.desktop.key(window, "ctrl+f")
        self.fixture.wait_report("key", lambda report: report["key"] == "f" and report["ctrl"], timeout=10,
                                 after=before)
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.window_state(window))

        maximized = ["_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"]
        self.choose(app, window, 4, 1)
        self.wait_state(window, maximized, what="Zoom to maximise the window")
        self.choose(app, window, 4, 1)
        self.wait_state(window, [], maximized, what="Zoom to restore the window")

        for keys in (["ctrl+m"], ["ctrl+h"]):
            self.desktop.key(window, *keys)
            self.wait_state(window, ["_NET_WM_STATE_HIDDEN"], what=f"{keys} to minimise the window")
            self.desktop.focus(window)
            self.wait_state(window, [], ["_NET_WM_STATE_HIDDEN"], what="the window to come back")
        self.assertEqual(app.windows(), [window])

    def test_the_page_has_the_keyboard_again_once_the_menu_has_closed(self):
        app, window = self.start_and_load()
        self.fixture.run_js("""(() => {
            document.addEventListener("keydown", (event) => fixtureReport("key", { key: event.key }));
            return true;
        })()""")

        def close_with_escape():
            shown = set(app.windows())
            self.desktop.key(window, "F10")
            harness.wait_until(lambda: set(app.windows()) - shown, 10, "the menu to open")
            self.desktop.key(window, "Escape")
            harness.wait_until(lambda: set(app.windows()) == shown, 10, "the menu to close")

        def about_and_back():
            self.choose(app, window, 0, 0)
            dialog = harness.wait_until(self.about_windows, 10, "the About dialog")[0]
            self.desktop.key(int(dialog), "Escape")
            harness.wait_until(lambda: not self.about_windows(), 10, "the dialog to close")

        routes = {"F10, then Escape": close_with_escape, "About, then Escape on the dialog": about_and_back,
                  "Edit, Select All": lambda: self.choose(app, window, 2, 5)}
        for route, perform in routes.items():
            with self.subTest(route):
                perform()
                # A key sent while a menu is still open would go to that menu.
                harness.wait_until(lambda: app.windows() == [window], 10, "every menu to close")
                before = self.fixture.report_count()
                self.desktop.key(window, "k")
                self.fixture.wait_report("key", lambda report: report["key"] == "k", timeout=10, after=before)

    def test_about_dialog_shows_the_name_and_the_version_only(self):
        app, window = self.start_and_load()
        self.choose(app, window, 0, 0)
        dialog = int(harness.wait_until(self.about_windows, 10, "the About dialog")[0])
        self.desktop.screenshot("about-dialog")
        properties = self.desktop.run(["xprop", "-id", str(dialog), "WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE"])
        self.assertIn(f"window id # {hex(window)}", properties)
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", properties)

        accessibility = Accessibility(self.desktop)
        about = harness.wait_until(lambda: accessibility.window("About Brindlewick"), 10, "the dialog's widgets")
        self.assertEqual(sorted(accessibility.shown(about)),
                         [("button", "Close"), ("label", "0.1.5"), ("label", "Brindlewick")])

        # Choosing About again raises the same dialog.
        self.choose(app, window, 0, 0)
        harness.wait_until(lambda: self.desktop.run(["xdotool", "getactivewindow"]).strip() == str(dialog), 10,
                           "the dialog to be raised")
        self.assertEqual(self.about_windows(), [str(dialog)])
        self.desktop.key(dialog, "Escape")
        harness.wait_until(lambda: not self.about_windows(), 10, "the dialog to close")
        self.assertEqual(app.windows(), [window])

        # The dialog does not keep the program alive once the main window has closed.
        self.choose(app, window, 0, 0)
        harness.wait_until(self.about_windows, 10, "the About dialog")
        app.close(window)
        self.assertEqual(app.wait_exit(30), 0, app.stderr)


if __name__ == "__main__":
    harness.main()
