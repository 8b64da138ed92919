#!/usr/bin/env bash
# Saves a PNG picture of Redo-Velto Server's window from the display it runs on, so a person can
# look at it; with --screen, the whole screen (message boxes included).
# Usage: scripts/screenshot.sh [--screen] [FILE.png]   (default redo-velto.png)
# The display: RV_DISPLAY, else the Xvfb that scripts/run.sh started, else DISPLAY.
set -euo pipefail
whole=0
if [ "${1:-}" = --screen ]; then
  whole=1
  shift
fi
out=${1:-redo-velto.png}
prefix=${RV_WINEPREFIX:-$HOME/.local/share/redo-velto/wine}
run_dir=${RV_RUN_DIR:-${prefix%/}-run}
display=${RV_DISPLAY:-$(cat "$run_dir/display" 2>/dev/null || echo "${DISPLAY:-}")}
if [ -z "$display" ]; then
  echo "no display known: start scripts/run.sh first, or set RV_DISPLAY (e.g. :90)" >&2
  exit 1
fi
window=""
if [ $whole = 0 ]; then
  window=$(DISPLAY=$display xdotool search --name '^Redo-Velto Server V0\.3$' 2>/dev/null |
    head -n 1 || true)
  [ -n "$window" ] || echo "the window is not on $display: taking the whole screen" >&2
fi
# ImageMagick turns the X window dump into a PNG. Another program may be named convert, so the
# first of these that says it is ImageMagick does it.
magick=""
for candidate in magick convert-im6.q16 convert; do
  if "$candidate" -version 2>/dev/null | grep -q ImageMagick; then
    magick=$candidate
    break
  fi
done
if [ -z "$magick" ]; then
  echo "ImageMagick is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if [ -n "$window" ]; then
  xwd -silent -display "$display" -id "$window" | "$magick" xwd:- "png:$out"
else
  xwd -silent -display "$display" -root | "$magick" xwd:- "png:$out"
fi
echo "saved $out"
