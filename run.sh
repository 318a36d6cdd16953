#!/usr/bin/env bash
# Builds the program and starts it on the built-in simulator. Without a
# display it runs the operator's first steps under a virtual display and
# saves a screenshot instead.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target vm8kp kr21-sim
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    exec build/vm8kp --simulator "$@"
fi
shot="$PWD/build/screenshot.png"
xvfb-run -a -s "-screen 0 1920x1080x24" build/vm8kp --simulator --demo --screenshot "$shot"
echo "No display: ran the demo on a virtual display. Screenshot: $shot"
