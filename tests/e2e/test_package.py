"""The Debian package: built by CPack from the install rules, it declares its runtime
dependencies, carries a valid desktop entry and metainfo and the icons, and its program
starts. As root in CI it is installed on the machine, started and removed again."""

import os
import subprocess
import tempfile
from pathlib import Path

import harness

BUILD = Path(os.environ["BRINDLEWICK_BUILD_DIR"])
RESERVED_TOP_LEVEL_DOMAINS = {"example", "test", "invalid", "localhost"}


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, check=True, **options).stdout


class Package(harness.E2ETestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="brindlewick-package-"))
        run(["cpack", "-G", "DEB", "--config", str(BUILD / "CPackConfig.cmake"), "-B", str(cls.work)])
        cls.deb = next(cls.work.glob("brindlewick_*.deb"))
        cls.root = cls.work / "root"
        run(["dpkg-deb", "-x", str(cls.deb), str(cls.root)])

    def desktop_entry(self, root):
        entries = list((root / "usr/share/applications").glob("*.desktop"))
        self.assertEqual(len(entries), 1, entries)
        return entries[0]

    def test_declares_its_runtime_dependencies(self):
        fields = run(["dpkg-deb", "-f", str(self.deb), "Package", "Version", "Depends"])
        self.assertIn("Package: brindlewick", fields)
        self.assertIn("Version: 0.1.5", fields)
        for dependency in ("libwebkitgtk-6.0-4", "libgtk-4-1", "xdg-utils"):
            self.assertIn(dependency, fields)

    def test_desktop_entry_metainfo_and_icons_are_valid_and_in_place(self):
        entry = self.desktop_entry(self.root)
        identifier = entry.name.removesuffix(".desktop")
        run(["desktop-file-validate", str(entry)])
        text = entry.read_text()
        for line in ("Name=Кронвиль", "Exec=Brindlewick", f"Icon={identifier}", f"StartupWMClass={identifier}"):
            self.assertIn(line + "\n", text)
        metainfo = self.root / f"usr/share/metainfo/{identifier}.metainfo.xml"
        validate = ["appstreamcli", "validate", "--no-net", "--pedantic"]
        if identifier.split(".")[0] in RESERVED_TOP_LEVEL_DOMAINS:
            # A build for a placeholder host (the default, kronvil.example) has an identifier
            # under a reserved domain, which the validator cannot know as reverse-DNS.
            validate.append("--override=cid-desktopapp-is-not-rdns=info")
        run(validate + [str(metainfo)])
        for size in ("32x32", "128x128", "256x256"):
            self.assertTrue((self.root / f"usr/share/icons/hicolor/{size}/apps/{identifier}.png").is_file(), size)
        self.assertTrue(os.access(self.root / "usr/bin/Brindlewick", os.X_OK))

    def test_the_packaged_program_starts(self):
        installs = os.geteuid() == 0 and os.environ.get("CI") == "true"
        if installs:
            run(["apt-get", "install", "-y", "--no-install-recommends", str(self.deb)],
                env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})
            self.addCleanup(run, ["dpkg", "--remove", "brindlewick"])
            program = "/usr/bin/Brindlewick"
        else:
            program = str(self.root / "usr/bin/Brindlewick")
        app = self.desktop.launch_path(program)
        self.addCleanup(app.__exit__, None, None, None)
        window = app.wait_window(60)
        self.assertEqual(app.title(window), "Кронвиль")
        app.close(window)
        self.assertEqual(app.wait_exit(30), 0, app.stderr)


if __name__ == "__main__":
    harness.main()
