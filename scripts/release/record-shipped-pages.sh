#!/usr/bin/env bash
# Adds the page files of a release to scripts/release/shipped-pages.txt, the list every later
# release (and scripts/run.sh) reads to tell a page it may replace from an operator's own. Run it
# for the commit a release zip was made from once that zip ships, and commit the list.
# Each COMMIT's pages are built from that commit's own pages/ with the npm packages its lock file
# pins; a page that is listed under its letter already is not added again, so running it twice
# adds nothing.
# Usage: scripts/release/record-shipped-pages.sh [COMMIT...]   (default HEAD)
# Installs what is missing first (scripts/install-deps.sh), as the package build does.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/page_files.sh
scripts/install-deps.sh
list=scripts/release/shipped-pages.txt
[ $# -gt 0 ] || set -- HEAD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for commit in "$@"; do
  short=$(git rev-parse --short=7 "$commit^{commit}")
  rm -rf "$work/tree" "$work/pages"
  mkdir -p "$work/tree"
  git archive "$short" pages | tar -x -C "$work/tree"
  # The version the commit's zip was named after: its VERSION file, or before there was one the
  # four numbers of APP_VERSION in app/form/app_identity.h.
  numbers=$(git show "$short:VERSION" 2>/dev/null | head -n 1 || true)
  [ -n "$numbers" ] || numbers=$(git show "$short:app/form/app_identity.h" 2>/dev/null |
    sed -n 's/^#define APP_VERSION \([0-9][0-9, ]*\)$/\1/p' | tr -d ' ' | tr , .)
  # The commit's build needs the npm packages its lock file pins (none before the bundler): this
  # checkout's when the lock files agree, else installed for it.
  if [ -f "$work/tree/pages/package-lock.json" ]; then
    if cmp -s "$work/tree/pages/package-lock.json" pages/package-lock.json; then
      ln -s "$PWD/pages/node_modules" "$work/tree/pages/node_modules"
    else
      npm ci --prefix "$work/tree/pages" --no-audit --no-fund --loglevel=error >/dev/null
    fi
  fi
  node "$work/tree/pages/tools/build.js" "$work/pages" >/dev/null
  unlisted_pages "$list" "$work/pages" "${numbers:-none}" "$short" >"$work/new"
  cat "$work/new" >>"$list"
  echo "$short (version ${numbers:-none}): $(wc -l <"$work/new") page(s) added"
done
