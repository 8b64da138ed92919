#!/usr/bin/env bash
# Builds the page files a, c and s (C:\a the panel, C:\c settings and help, C:\s the answer to a
# move) into build/pages, or into the directory given. The native build does the same.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node pages/tools/build.js "${1:-build/pages}"
