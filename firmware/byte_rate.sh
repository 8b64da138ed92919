#!/usr/bin/env bash
# Prints, per link rate, how fast the simulated board takes 10,000 step bytes sent back to back
# and how many it lost: the firmware built at each rate (build-board-rates/), run by board_relay.
# Usage: firmware/byte_rate.sh [RATE...]   (needs build/firmware/board_relay: scripts/build.sh native)
set -euo pipefail
cd "$(dirname "$0")/.."
rates=("$@")
[ ${#rates[@]} -gt 0 ] || rates=(9600 19200 38400 57600 115200 250000 500000 1000000 2000000)
relay=build/firmware/board_relay
[ -x "$relay" ] || { echo "$relay is missing: run scripts/build.sh native" >&2; exit 1; }
for rate in "${rates[@]}"; do
  dir=build-board-rates/$rate
  cmake -S firmware/board -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/firmware/board/avr-gcc.cmake" \
    -DBOARD_BAUD="$rate" -DBOARD_TEST_IMAGES=OFF >/dev/null
  cmake --build "$dir" >/dev/null
  python3 -c 'import sys; sys.stdout.buffer.write(b"BADC" * 2500)' | "$relay" "$dir/board.elf" |
    python3 -c '
import sys
rate = int(sys.argv[1])
steps = [int(line.split()[2]) for line in sys.stdin if line.startswith("step ")] or [0]
lost = 10000 - len(steps)
seconds = (steps[-1] - steps[0]) / 16e6
taken = (len(steps) - 1) / seconds if seconds else 0
print(f"figure: {rate} bit/s: {len(steps)} of 10000 bytes stepped ({lost} lost), "
      f"{taken:.0f} steps/s in simulated time")' "$rate"
done
