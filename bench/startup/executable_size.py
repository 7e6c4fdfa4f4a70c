#!/usr/bin/env python3
"""Prints the stripped size of the program's executable, beside the floor's."""

import argparse
import json
import subprocess
import tempfile
from pathlib import Path


def stripped_size(path):
    with tempfile.TemporaryDirectory() as folder:
        copy = Path(folder) / "stripped"
        subprocess.run(["strip", "-o", str(copy), str(path)], check=True)
        return copy.stat().st_size


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--programs", required=True, help="programs.json from the build tree (bench/startup)")
    programs = json.loads(Path(parser.parse_args().programs).read_text())
    for name in ("production", "floor"):
        path = Path(programs[name])
        print(f"stripped size of {path.name}: {stripped_size(path) / 1024:.0f} KiB "
              f"(unstripped {path.stat().st_size / 1024:.0f} KiB)")


if __name__ == "__main__":
    main()
