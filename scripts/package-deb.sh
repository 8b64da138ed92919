#!/usr/bin/env bash
# Builds the Debian packages of the native program, one for amd64 and one for arm64:
# dist/redo-velto-server_<version>_<arch>.deb, each with its SHA-256 beside it (<deb>.sha256).
# Each holds /usr/bin/redo-velto-server, the service unit (/usr/lib/systemd/system/), its
# sysusers file (/usr/lib/sysusers.d/redo-velto-server.conf), the page files and the list of
# the pages we ever shipped (/usr/share/redo-velto-server/), the page installer
# (/usr/libexec/redo-velto-server/install-pages, run by postinst: a page the operator changed is
# kept) and the documents (/usr/share/doc/redo-velto-server/, where the unit's Documentation=
# points). The maintainer scripts are packaging/deb/.
#
# Installs what is missing first, as scripts/package.sh does; each build step's output goes to
# a log in the build directory, and a step that fails is named, with its output.
#
# The version is the file VERSION. The same commit gives the same bytes: the build starts from
# an empty directory, the compiler maps the source path away, every file's time is
# SOURCE_DATE_EPOCH (by default the commit time of HEAD), owners are root's and permissions are
# set here, not taken from the checkout's umask. Depends: comes from dpkg-shlibdeps for amd64;
# the arm64 build links the same libraries (checked here) from the same Debian release, so it
# states the same list.
#
# Usage: scripts/package-deb.sh [OUT_DIR]   (default dist)
# Environment: SOURCE_DATE_EPOCH; RV_PACKAGE_BUILD, the build directory (default
# build-package-deb, emptied first); RV_DEB_ARCHES (default "amd64 arm64")
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/page_files.sh
source scripts/lib/release_steps.sh
tag=package-deb
scripts/install-deps.sh || {
  echo "$tag: the step \"install what is missing\" failed (scripts/install-deps.sh, see above)" >&2
  exit 1
}
out=${1:-dist}
build=${RV_PACKAGE_BUILD:-$root/build-package-deb}
read -r -a arches <<<"${RV_DEB_ARCHES:-amd64 arm64}"
version=$(release_version $tag)
release_epoch $tag
package=redo-velto-server
maintainer="Redo-Velto developers <dev@redo-velto.local>"

rm -rf "$build"
mkdir -p "$build/logs"
logs=$build/logs

# The program for one architecture, with Debian's hardening flags, the source path mapped to "."
# and no debugging sections (stripped as dh_strip strips). amd64 also makes the page files.
build_program() {
  local arch=$1 dir=$build/$arch toolchain=() targets=(redo-velto-server) strip=strip
  if [ "$arch" = arm64 ]; then
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake")
    strip=aarch64-linux-gnu-strip
  else
    targets+=(pages)
  fi
  local flags
  flags="$(DEB_HOST_ARCH=$arch DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)"
  flags+=" $(DEB_HOST_ARCH=$arch DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
  flags=${flags//-g /}
  step $tag "$logs" "configure-$arch" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "${toolchain[@]}" -DRV_FIRMWARE=OFF -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$(DEB_HOST_ARCH=$arch DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)"
  step $tag "$logs" "build-$arch" cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    --target "${targets[@]}"
  step $tag "$logs" "strip-$arch" "$strip" --remove-section=.comment --remove-section=.note \
    --strip-unneeded "$dir/redo-velto-server"
}

# The shared libraries a program asks for (its NEEDED entries), one a line, sorted; the dynamic
# loader, which libc6 holds on every architecture, left out.
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v '^ld-linux' | sort; }

# Depends: of the amd64 program, from the packages that hold its libraries.
shlib_depends() {
  local work=$build/shlibdeps
  mkdir -p "$work/debian/$package/usr/bin"
  printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' $package $package >"$work/debian/control"
  cp "$build/amd64/redo-velto-server" "$work/debian/$package/usr/bin/"
  (cd "$work" && dpkg-shlibdeps -O "debian/$package/usr/bin/redo-velto-server") |
    sed -n 's/^shlibs:Depends=//p'
}

# The tree of one package, every owner root, every mode and time set here.
stage_tree() {
  local arch=$1 tree=$build/stage-$arch
  local share=$tree/usr/share/$package doc=$tree/usr/share/doc/$package
  install -d "$tree/DEBIAN" "$tree/usr/bin" "$tree/usr/lib/systemd/system" "$tree/usr/lib/sysusers.d" \
    "$share/pages" "$doc" "$tree/usr/libexec/$package"
  install -m 0755 "$build/$arch/redo-velto-server" "$tree/usr/bin/"
  install -m 0644 packaging/redo-velto-server.service "$tree/usr/lib/systemd/system/"
  install -m 0644 packaging/redo-velto-server.sysusers.conf "$tree/usr/lib/sysusers.d/$package.conf"
  for page in a c s; do
    install -m 0644 "$build/amd64/pages/$page" "$share/pages/"
  done
  install -m 0644 "$build/shipped-pages.txt" scripts/lib/page_files.sh "$share/"
  install -m 0755 packaging/deb/install-pages "$tree/usr/libexec/$package/"
  install -m 0644 packaging/deb/copyright docs/linux-service.md CHANGELOG.md "$doc/"
  debian_changelog | gzip -9n >"$doc/changelog.gz"
  chmod 0644 "$doc/changelog.gz"
  install -m 0755 packaging/deb/postinst packaging/deb/prerm packaging/deb/postrm "$tree/DEBIAN/"
  (cd "$tree" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$tree/DEBIAN/md5sums"
  chmod 0644 "$tree/DEBIAN/md5sums"
  control "$arch" "$(du -sk --apparent-size --exclude=DEBIAN "$tree" | cut -f1)" >"$tree/DEBIAN/control"
  chmod 0644 "$tree/DEBIAN/control"
  find "$tree" -type d -exec chmod 0755 {} +
  find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# Debian's changelog of a native package: one entry per version, pointing at CHANGELOG.md.
debian_changelog() {
  printf '%s (%s) stable; urgency=medium\n\n' $package "$version"
  printf '  * Release %s (commit %s); what changed is in CHANGELOG.md beside\n    this file.\n\n' \
    "$version" "$release_commit"
  printf ' -- %s  %s\n' "$maintainer" "$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")"
}

control() {
  cat <<EOF
Package: $package
Version: $version
Architecture: $1
Maintainer: $maintainer
Installed-Size: $2
Depends: $depends, systemd | systemd-sysusers
Section: misc
Priority: optional
Description: CNC control from a browser: HTTP server driving a two-axis machine
 Redo-Velto Server answers a browser on port 80 with its panel pages and
 executes the motion requests they send, writing one byte per motor step to a
 serial port; outputs go to the parallel port (ppdev) or to GPIO lines
 (libgpiod). It runs as the systemd service redo-velto-server, as its own user,
 with its pages and setup in /var/lib/redo-velto.
EOF
}

for arch in "${arches[@]}"; do
  build_program "$arch"
done
if [ ! -f "$build/amd64/pages/a" ]; then
  echo "$tag: the page files are made by the amd64 build: RV_DEB_ARCHES must name amd64" >&2
  exit 1
fi
depends=$(shlib_depends)
[ -n "$depends" ] || { echo "$tag: dpkg-shlibdeps gave no Depends (see above)" >&2; exit 1; }
for arch in "${arches[@]}"; do
  if [ "$(needed "$build/$arch/redo-velto-server")" != "$(needed "$build/amd64/redo-velto-server")" ]; then
    echo "$tag: the $arch program asks for other libraries than amd64's, so Depends: would be wrong:" >&2
    diff <(needed "$build/amd64/redo-velto-server") <(needed "$build/$arch/redo-velto-server") >&2 || true
    exit 1
  fi
done

# The list of the pages we shipped, with this build's pages added, as the zip's.
recorded=scripts/release/shipped-pages.txt
unlisted_pages "$recorded" "$build/amd64/pages" "$version" "$release_commit" >"$build/unlisted"
cat "$recorded" "$build/unlisted" >"$build/shipped-pages.txt"

mkdir -p "$out"
for arch in "${arches[@]}"; do
  stage_tree "$arch"
  deb=$out/${package}_${version}_$arch.deb
  step $tag "$logs" "deb-$arch" dpkg-deb --root-owner-group -Zxz --build "$build/stage-$arch" "$deb"
  (cd "$out" && sha256sum "$(basename "$deb")" >"$(basename "$deb").sha256")
  echo "$deb"
  cat "$deb.sha256"
done
# Debian's checks, where lintian is installed (it is not needed to build): its findings are shown,
# not fatal. Two are known: the maintainer address has no public host, and there is no manual page.
if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$out"/${package}_"${version}"_*.deb 2>/dev/null |
    sed "s/^/$tag: lintian: /" >&2 || true
fi
