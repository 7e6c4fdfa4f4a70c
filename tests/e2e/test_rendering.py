"""Rendering: without a GPU the program chooses the toolkit's and the web engine's CPU paths
for itself, keeps a choice made in the environment, and shows the page either way."""

import glob
from pathlib import Path

import harness

PAGE_BACKGROUND = (0xF3, 0xEF, 0xE6)  # site.css: the home page's background
CHOICES = ("GSK_RENDERER", "WEBKIT_DISABLE_DMABUF_RENDERER")


def environment_of(pid):
    text = Path(f"/proc/{pid}/environ").read_bytes().decode("utf-8", "replace")
    pairs = (entry.split("=", 1) for entry in text.split("\0") if "=" in entry)
    return {name: value for name, value in pairs if name in CHOICES}


class Rendering(harness.E2ETestCase):
    CASES = [
        # (environment the user set, what the program's helper processes run with)
        ({}, {"GSK_RENDERER": "cairo", "WEBKIT_DISABLE_DMABUF_RENDERER": "1"}),
        ({"GSK_RENDERER": "gl", "WEBKIT_DISABLE_DMABUF_RENDERER": "0"},
         {"GSK_RENDERER": "gl", "WEBKIT_DISABLE_DMABUF_RENDERER": "0"}),
        # Each choice is the user's own: setting one keeps the program's choice of the other.
        ({"GSK_RENDERER": "gl"}, {"GSK_RENDERER": "gl", "WEBKIT_DISABLE_DMABUF_RENDERER": "1"}),
    ]

    def test_without_a_gpu_the_cpu_paths_are_chosen_unless_the_user_chose(self):
        if glob.glob("/dev/dri/renderD*"):
            self.skipTest("this machine has a GPU render node: the program keeps the GL paths")
        for user, expected in self.CASES:
            first = self.fixture.report_count()
            with self.subTest(user=user), self.desktop.launch(extra_env=user) as app:
                window = app.wait_window()
                self.fixture.wait_report("loaded", timeout=60, after=first)
                # The web content process inherits the choice, made before it started.
                self.assertTrue(app.web_processes(), "the page has a web content process")
                for pid in app.web_processes():
                    self.assertEqual(environment_of(pid), expected)
                x, y, width, height = app.geometry(window)

                def page_on_screen():
                    shot = self.desktop.screenshot("rendering")
                    return self.desktop.pixel(shot, x + width // 2, y + height - 40) == PAGE_BACKGROUND

                harness.wait_until(page_on_screen, 60, f"the page on screen with {user or 'no choice'}", interval=0.5)
                app.close(window)
                self.assertEqual(app.wait_exit(30), 0, app.stderr)

if __name__ == "__main__":
    harness.main()
