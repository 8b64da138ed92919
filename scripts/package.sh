#!/usr/bin/env bash
# Builds the release for Windows operators: dist/redo-velto-server-<version>-win32.zip, holding one
# folder of the same name with Project1.exe, the page files (pages/a, c, s) and the list of the
# pages we ever shipped (pages/shipped.txt), install-pages.cmd with its hasher sha256.exe,
# README-Windows.txt and SHA256SUMS; beside the zip, its own SHA-256 in <zip>.sha256.
#
# Installs what is missing first, as scripts/run.sh and scripts/test.sh do (the cross compiler,
# CMake, Node.js and the pages' npm packages), so a fresh clone makes the zip. Each build step's
# output goes to a log in the build directory; a step that fails is named, with its output.
#
# The version is the file VERSION (major.minor.patch), which CMake also writes into the exe's
# version block. The same commit gives the same zip bytes: the build starts from an empty
# directory, every time inside it (the linker's PE timestamp and the zip entries') is
# SOURCE_DATE_EPOCH, by default the commit time of HEAD, and the entries go in a fixed order with
# fixed permissions. The list of shipped pages is the committed scripts/release/shipped-pages.txt
# and this zip's own pages.
#
# Usage: scripts/package.sh [OUT_DIR]   (default dist)
# Environment: SOURCE_DATE_EPOCH; RV_PACKAGE_BUILD, the build directory (default build-package,
# emptied first)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/page_files.sh
scripts/install-deps.sh || {
  echo "package: the step \"install what is missing\" failed (scripts/install-deps.sh, see above)" >&2
  exit 1
}
out=${1:-dist}
build=${RV_PACKAGE_BUILD:-$root/build-package}

# The version, read as CMake reads it.
version=$(head -n 1 VERSION)
if ! [[ $version =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$ ]]; then
  echo "package: VERSION holds \"$version\", not three numbers such as 1.1.0" >&2
  exit 1
fi
name=redo-velto-server-$version-win32

commit=none
if git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
  commit=$(git rev-parse --short=7 HEAD)
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "package: note: the work tree has changes that are not committed; the zip holds them" >&2
  fi
elif [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "package: not in a git work tree: set SOURCE_DATE_EPOCH (seconds since 1970)" >&2
  exit 1
fi
export SOURCE_DATE_EPOCH  # the linker writes it as the PE timestamp

# Project1.exe, the hasher and the page files, from an empty build directory.
rm -rf "$build"
mkdir -p "$build/logs"
# Runs one step with its output in logs/<step>.log; when it fails, says which step and shows its
# output without ninja's progress lines: the failed command and the compiler's or the bundler's
# error.
step() {
  local name=$1 log=$build/logs/$1.log
  shift
  echo "package: $name" >&2
  if ! "$@" >"$log" 2>&1; then
    echo "package: the step \"$name\" failed ($*):" >&2
    grep -v '^\[[0-9]*/[0-9]*\] ' "$log" | tail -n 80 >&2
    echo "package: the step \"$name\" failed; its whole output is in $log" >&2
    exit 1
  fi
}
step configure cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" -DRV_FAULT_TEST=OFF
step build cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target Project1 sha256 pages

# The folder as it ships. The texts get Windows line ends (cmd.exe misreads labels without them).
stage=$build/stage
folder=$stage/$name
mkdir -p "$folder/pages"
cp "$build/app/Project1.exe" "$build/tools/sha256/sha256.exe" "$folder/"
for page in a c s; do
  cp "$build/pages/$page" "$folder/pages/"
done
crlf() { sed 's/\r$//; s/$/\r/' "$@"; }
crlf scripts/release/install-pages.cmd >"$folder/install-pages.cmd"
crlf scripts/release/README-Windows.txt | sed "s/@VERSION@/$version/g" >"$folder/README-Windows.txt"
recorded=scripts/release/shipped-pages.txt
unlisted_pages "$recorded" "$build/pages" "$version" "$commit" >"$build/unlisted"
cat "$recorded" "$build/unlisted" | crlf >"$folder/pages/shipped.txt"
if [ -s "$build/unlisted" ]; then
  echo "package: note: pages $(cut -d' ' -f2 "$build/unlisted" | tr '\n' ' ')are not in $recorded yet;" \
    "once this zip ships, scripts/release/record-shipped-pages.sh adds them (then commit it)" >&2
fi
(cd "$folder" && sha256sum Project1.exe README-Windows.txt install-pages.cmd pages/a pages/c \
  pages/s pages/shipped.txt sha256.exe >SHA256SUMS)

mkdir -p "$out"
zip=$out/$name.zip
rm -f "$zip"
python3 scripts/release/zip_tree.py "$stage" "$name" "$zip"
(cd "$out" && sha256sum "$name.zip" >"$name.zip.sha256")
echo "$zip"
cat "$zip.sha256"
