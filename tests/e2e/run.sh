#!/usr/bin/env bash
# The end-to-end cases: Project1.exe under Wine and Xvfb, driven by the probe over real TCP and a
# pty serial port, or with --program native redo-velto-server, read through its state answer.
# Installs what is missing, builds both programs and the page files, then runs the cases.
# Usage: tests/e2e/run.sh [--list] [--keep] [--prefix DIR] [--program wine|native] [PATTERN...]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh
scripts/build.sh win32
scripts/build.sh native  # redo-velto-server, for --program native
pages/build.sh  # the real page files, build/pages, for the cases that serve them
exec python3 tests/e2e/runner.py "$@"
