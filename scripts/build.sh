#!/usr/bin/env bash
# Builds the native core with its unit tests (build/), the same under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), the same for 64-bit ARM Linux (build-arm64/, its tests
# run under qemu-user), and the Win32 program and tools (build-win32/); on request also the
# libFuzzer targets (build-fuzz/, run by scripts/fuzz.sh).
# Usage: scripts/build.sh [native|asan|arm64|win32|fuzz]...   (default: native asan arm64 win32)
set -euo pipefail
cd "$(dirname "$0")/.."
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(native asan arm64 win32)
jobs=$(nproc)
# The cross toolchain file is read only when a build directory is first configured; named again,
# CMake warns that the variable was not used.
toolchain() { [ -f "$1/CMakeCache.txt" ] || echo "-DCMAKE_TOOLCHAIN_FILE=cmake/$2.cmake"; }
for target in "${targets[@]}"; do
  case "$target" in
    native) cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
            cmake --build build -j "$jobs" ;;
    asan)   cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRV_SANITIZE=ON \
              -DCMAKE_CXX_COMPILER=clang++ >/dev/null
            cmake --build build-asan -j "$jobs" ;;
    fuzz)   cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRV_FUZZ=ON \
              -DCMAKE_CXX_COMPILER=clang++ >/dev/null
            cmake --build build-fuzz -j "$jobs" ;;
    arm64)  cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=Debug \
              $(toolchain build-arm64 aarch64-linux-gnu) >/dev/null
            cmake --build build-arm64 -j "$jobs" ;;
    win32)  cmake -S . -B build-win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
              $(toolchain build-win32 mingw-w64-i686) \
              -DRV_FAULT_TEST=ON >/dev/null
            cmake --build build-win32 -j "$jobs" ;;
    *) echo "unknown build: $target" >&2; exit 2 ;;
  esac
done
