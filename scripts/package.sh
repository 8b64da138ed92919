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
source scripts/lib/release_steps.sh
scripts/install-deps.sh || {
  echo "package: the step \"install what is missing\" failed (scripts/install-deps.sh, see above)" >&2
  exit 1
}
out=${1:-dist}
build=${RV_PACKAGE_BUILD:-$root/build-package}

version=$(release_version package)
name=redo-velto-server-$version-win32

release_epoch package  # SOURCE_DATE_EPOCH, which the linker writes as the PE timestamp
commit=$release_commit

# Project1.exe, the hasher and the page files, from an empty build directory.
rm -rf "$build"
mkdir -p "$build/logs"
step package "$build/logs" configure cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" -DRV_FAULT_TEST=OFF
step package "$build/logs" build cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  --target Project1 sha256 pages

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
