"""Runs Brindlewick, with the demo service beside it when asked, on this display or,
with --headless, in a private X server where it takes a screenshot and then ends."""

import argparse
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))

from fixture import Fixture  # noqa: E402

DEMO_HEADER_COLOUR = (0x2B, 0x4C, 0x7E)


def run_on_this_display(program):
    return subprocess.call([program])


def run_headless(program, screenshot, demo):
    import harness  # the test harness knows how to make a private desktop

    with harness.Desktop() as desktop:
        app = desktop.launch_path(Path(program).resolve())
        with app:
            window = app.wait_window(60)
            path = Path(screenshot).resolve()
            path.parent.mkdir(parents=True, exist_ok=True)
            if demo:
                demo.wait_report("loaded", timeout=60)
                # Loaded is not yet painted: wait until the demo page's header colour shows.
                x, y, width, _ = app.geometry(window)
                def painted():
                    desktop.run(["import", "-window", "root", str(path)])
                    return desktop.pixel(path, x + width // 2, y + 60) == DEMO_HEADER_COLOUR
                harness.wait_until(painted, 30, "the demo page to appear on screen", interval=0.5)
            else:
                time.sleep(10)  # the real service: give it time to load and paint
                desktop.run(["import", "-window", "root", str(path)])
            print(f"run: screenshot saved to {path}")
            app.close(window)
            return app.wait_exit(30)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--demo-port", type=int)
    parser.add_argument("--cert-dir")
    parser.add_argument("--headless", action="store_true")
    parser.add_argument("--screenshot", default="out/screenshot.png")
    arguments = parser.parse_args()

    demo = Fixture(arguments.demo_port, arguments.cert_dir).__enter__() if arguments.demo_port else None
    if demo:
        print(f"run: demo service at {demo.origin}/")
    try:
        if arguments.headless:
            return run_headless(arguments.program, arguments.screenshot, demo)
        return run_on_this_display(arguments.program)
    finally:
        if demo:
            demo.__exit__(None, None, None)


if __name__ == "__main__":
    sys.exit(main())
