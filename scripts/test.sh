#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds everything, runs the unit tests natively,
# under ASan/UBSan and built for arm64 under qemu-user, fuzzes the core for a bounded time (scripts/fuzz.sh), then runs every
# end-to-end case against Project1.exe under Wine.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1
scripts/build.sh || exit 1

status=0
ctest --test-dir build --output-on-failure -j "$(nproc)" || status=1
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)" || status=1
ctest --test-dir build-arm64 --output-on-failure -j "$(nproc)" || status=1
scripts/fuzz.sh || status=1
if [ -x tests/e2e/run.sh ]; then
  tests/e2e/run.sh || status=1
  # The cases for both programs again, against redo-velto-server.
  tests/e2e/run.sh --program native || status=1
fi
exit $status
