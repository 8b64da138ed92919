#!/usr/bin/env bash
# Runs every benchmark and prints its figures: serving beside the bare server, nginx, Python and
# Node.js (serve.py; again with the Wine servers bound to one CPU, and with the panel page; each
# also counts the wineserver round trips per request), where a request's time goes
# (profile.py), step pacing at the serial port (step_pacing.py), idle cost and memory (idle.py),
# what a write to the machine's setup costs (setup_write.py), the panel's polls beside a crowd of
# reconnecting clients and ab at 200 clients (crowd.py), the adapter's pauses (pacing.sh) and
# Hold to run and the jog natively and under Wine (held_steps.py), and the steps written after
# redo-velto-server took the release (native_hold.py).
# Installs what is missing first (ab, nginx, Node.js, strace besides the test's packages) and
# builds the Win32 programs. The servers run in a network namespace of their own (root, or user
# namespaces), on loopback only.
# Usage: bench/run.sh [--quick]   (--quick: a smoke run with small counts, a few minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: bench/run.sh [--quick]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
need=()
command -v ab >/dev/null || need+=(apache2-utils)
command -v nginx >/dev/null || need+=(nginx-light)
command -v node >/dev/null || need+=(nodejs)
command -v strace >/dev/null || need+=(strace)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  echo "installing: ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" \
    >/dev/null
fi
scripts/build.sh win32 >/dev/null
scripts/build.sh native >/dev/null  # redo-velto-server, for held_steps.py

if [ $quick -eq 1 ]; then
  serve=(--requests 1000 --rounds 2 --trip-requests 200) profile=(--requests 300 --rounds 2)
  pacing=(--steps 20) idle=(--seconds 10 --requests 1000) setup=(--requests 50) pauses=20
  crowd=(--seconds 5 --requests 2000) held=(--seconds 1 --jogs 3)
else
  serve=() profile=() pacing=() idle=() setup=() pauses=100 crowd=() held=()
fi
# The serving runs first, their ratio lines (Project1.exe against each other server) printed
# before their tables.
served=$(mktemp -d /tmp/rv-bench-run-XXXXXX)
trap 'rm -rf "$served"' EXIT
python3 bench/serve.py "${serve[@]}" >"$served/1"
# The same for the two Wine servers with each bound to one CPU together with the wineserver.
pin_cpu=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')
python3 bench/serve.py "${serve[@]}" --only bare --pin "$pin_cpu" >"$served/2"
if [ -f build/pages/a ]; then  # the panel, as the pages build makes it: bound as scripts/run.sh
  # runs it, and unbound
  python3 bench/serve.py "${serve[@]}" --only bare --pin-wine "$pin_cpu" --page build/pages/a \
    >"$served/3"
  python3 bench/serve.py "${serve[@]}" --only bare --page build/pages/a >"$served/4"
fi
cat "$served"/* | grep '^ratio\|^round trips' || true
for run in "$served"/*; do
  echo
  grep -v '^ratio\|^round trips' "$run"
done
echo
python3 bench/profile.py "${profile[@]}"
echo
python3 bench/profile.py "${profile[@]}" --clients 8
echo
python3 bench/step_pacing.py "${pacing[@]}"
echo
python3 bench/held_steps.py "${held[@]}"
echo
python3 bench/native_hold.py
echo
python3 bench/idle.py "${idle[@]}"
echo
python3 bench/setup_write.py "${setup[@]}"
echo
python3 bench/crowd.py "${crowd[@]}"
echo
bench/pacing.sh "$pauses"

echo
node bench/panel_long_tasks.js
