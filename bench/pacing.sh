#!/usr/bin/env bash
# Prints how long the adapter's pauses take under Wine, beside plain Sleep, for 0 to 20 ms.
# Wine's own Sleep is already precise, so the two columns differ only on Windows, where plain
# Sleep rounds up to the timer tick (about 15.6 ms by default).
# Usage: bench/pacing.sh [repetitions per length]   (default 100)
# Env: WINEPREFIX (default /tmp/rv-bench-wine, made when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh win32 >/dev/null
export WINEPREFIX="${WINEPREFIX:-/tmp/rv-bench-wine}" WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1
wine build-win32/tools/pacing/pacing_probe.exe "${1:-100}"
