#!/usr/bin/env bash
# Installs what is needed, builds Brindlewick and runs it on this machine.
#
# When the service's home page cannot be reached, the app is built for the
# bundled local demo service and runs against it. When there is no display,
# it runs in a private X server and saves a screenshot to out/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=${BRINDLEWICK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
home_page=$(sed -n 's/^BRINDLEWICK_HOME_PAGE:STRING=//p' "$build/CMakeCache.txt")
port=$(sed -n 's/^BRINDLEWICK_E2E_PORT:STRING=//p' "$build/CMakeCache.txt")

reachable() {
    /usr/bin/python3 - "$1" <<'PY'
import sys, urllib.request
try:
    urllib.request.urlopen(urllib.request.Request(sys.argv[1], method="HEAD"), timeout=5)
except urllib.error.HTTPError:
    pass  # the server answered
except Exception:
    sys.exit(1)
PY
}

if reachable "$home_page"; then
    echo "run: $home_page answers; starting Brindlewick"
    cmake --build "$build" --target brindlewick
    program="$build/src/Brindlewick"
    demo=()
else
    echo "run: $home_page cannot be reached; using the bundled demo service"
    cmake --build "$build" --target brindlewick_e2e
    program="$build/tests/e2e/brindlewick_e2e"
    demo=(--demo-port "$port" --cert-dir "$build/tests/e2e")
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec /usr/bin/python3 scripts/run_app.py --program "$program" "${demo[@]}"
else
    mkdir -p out
    exec /usr/bin/python3 scripts/run_app.py --program "$program" "${demo[@]}" --headless --screenshot out/screenshot.png
fi
