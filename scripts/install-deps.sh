#!/usr/bin/env bash
# Installs what the build, the tests and the run need on a Debian 12 machine, only when missing.
set -euo pipefail

need=()
have() { command -v "$1" >/dev/null 2>&1; }
have cmake || need+=(cmake)
have ninja || need+=(ninja-build)
have g++ || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
have i686-w64-mingw32-g++ || need+=(g++-mingw-w64-i686)
have i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686-posix)
have clang++ || need+=(clang)
# The Linux outputs' GPIO lines (libgpiod's v1 API), natively and for the arm64 build.
[ -f /usr/include/gpiod.h ] || need+=(libgpiod-dev)
dpkg -s libgpiod-dev:arm64 >/dev/null 2>&1 || need+=(libgpiod-dev:arm64)
# The arm64 build: the cross compiler, GoogleTest's sources to build with it, qemu-user to run
# its tests.
have aarch64-linux-gnu-g++ || need+=(g++-aarch64-linux-gnu)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
have qemu-aarch64 || need+=(qemu-user)
# The service unit's check.
have systemd-analyze || need+=(systemd)
have node || need+=(nodejs)
have npm || need+=(npm)
have chromium || need+=(chromium)
ls /usr/lib/llvm-14/lib/clang/14*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need+=(libclang-rt-14-dev)
# The board's firmware: avr-gcc and avr-libc build it, avrdude flashes it, simavr runs it in the
# tests (libsimavr-dev's pkg-config file asks for libelf-dev's).
have avr-gcc || need+=(gcc-avr binutils-avr)
[ -f /usr/lib/avr/include/avr/io.h ] || need+=(avr-libc)
have avrdude || need+=(avrdude)
have simavr || need+=(simavr)
[ -f /usr/include/simavr/sim_avr.h ] || need+=(libsimavr-dev)
[ -f /usr/include/gelf.h ] || need+=(libelf-dev)
have pkg-config || need+=(pkg-config)
if [ "${RV_NO_WINE:-}" != 1 ]; then
  have wine || need+=(wine wine64)
  dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
  have Xvfb || need+=(xvfb)
  have socat || need+=(socat)
  # Wine's own "MS Sans Serif" (sserife.fon), the face Window1 asks for; a prefix finds it once
  # the file is linked into its drive_c/windows/Fonts.
  [ -f /usr/share/wine/fonts/sserife.fon ] || need+=(fonts-wine)
  have xdotool || need+=(xdotool)
  have xwd || need+=(x11-apps)
  # The screenshots need ImageMagick itself, not merely some program named convert.
  imagemagick() {
    local candidate
    for candidate in magick convert-im6.q16 convert; do
      "$candidate" -version 2>/dev/null | grep -q ImageMagick && return 0
    done
    return 1
  }
  imagemagick || need+=(imagemagick)
  have curl || need+=(curl)
  have unzip || need+=(unzip)  # the release zip's test unzips it as an operator would
  have python3 || need+=(python3)
  have ip || need+=(iproute2)
  have unshare || need+=(util-linux)
fi

if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  # Packages of another architecture (wine32:i386, libgpiod-dev:arm64) need it added first.
  for arch in i386 arm64; do
    case " ${need[*]} " in *":$arch "*) $SUDO dpkg --add-architecture "$arch" ;; esac
  done
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" \
    >/dev/null
fi

# The pages' npm packages, as pages/package-lock.json pins them: esbuild bundles the modules
# into each page, ESLint and TypeScript check them, and the browser tests drive the Debian
# chromium with playwright-core (no browser download). npm writes node_modules/.package-lock.json
# last, so one older than the lock file (or none) means the packages are missing or out of date.
pages="$(dirname "$0")/../pages"
if [ ! "$pages/node_modules/.package-lock.json" -nt "$pages/package-lock.json" ]; then
  echo "installing: the pages' npm packages (esbuild, eslint, typescript, playwright-core)"
  npm ci --prefix "$pages" --no-audit --no-fund --loglevel=error >/dev/null
fi
