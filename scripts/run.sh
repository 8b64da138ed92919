#!/usr/bin/env bash
# Runs Redo-Velto Server. By default natively: builds redo-velto-server and the page files and
# starts it, passing on its flags (scripts/run.sh --help lists them). With --wine as the first
# argument, as before, under Wine: installs what is missing, builds Project1.exe, prepares the
# Wine prefix (page files on drive C, COM1..COM4), starts Xvfb when there is no display, and starts
# the program. Ends when the program ends, with its exit code.
#
# Environment:
#   RV_WINEPREFIX      the Wine prefix, kept between runs (default ~/.local/share/redo-velto/wine)
#   RV_COM1..RV_COM4   the Linux device behind COM1..COM4 (default /dev/ttyS0../dev/ttyS3),
#                      e.g. RV_COM1=/dev/ttyUSB0
#   RV_PAGES_DIR       where the default page files a, c, s come from (default: build/pages, made
#                      afresh by pages/build.sh when node is there)
#   RV_DISPLAY         the display for Xvfb when DISPLAY is empty (default: first free of :90-:99)
#   RV_CPU             the CPU the program and its wineserver are bound to (default: the least
#                      busy one at start); "none" leaves them unbound
#   RV_RUN_DIR         the run's own files: xvfb.log, display (while its Xvfb runs), wineboot.log,
#                      pages.log, shipped-pages.txt, placeholders/, settings.reg (default: the
#                      prefix's path with "-run" added)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/page_files.sh

if [ "${1:-}" != "--wine" ]; then
  scripts/install-deps.sh
  scripts/build.sh native  # the program and build/pages, which it serves by default
  exec "$root/build/redo-velto-server" "$@"
fi
shift

scripts/install-deps.sh
scripts/build.sh win32
exe=$root/build-win32/app/Project1.exe

export WINEPREFIX=${RV_WINEPREFIX:-$HOME/.local/share/redo-velto/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# Wine's first start would offer to install Mono and Gecko; the program needs neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
run_dir=${RV_RUN_DIR:-${WINEPREFIX%/}-run}
mkdir -p "$run_dir"
echo "this run's logs: $run_dir"

# A display: the caller's, or an Xvfb of our own for as long as the program runs.
managed=Y
if [ -z "${DISPLAY:-}" ]; then
  display=${RV_DISPLAY:-}
  if [ -z "$display" ]; then
    for n in $(seq 90 99); do
      [ -e "/tmp/.X$n-lock" ] || { display=:$n; break; }
    done
  fi
  [ -n "$display" ] || { echo "no free X display among :90 to :99; set RV_DISPLAY" >&2; exit 1; }
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$run_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # Wine's own processes end a few seconds after the program; Xvfb goes once they have.
  trap 'timeout 15 wineserver -w; kill "$xvfb_pid" 2>/dev/null; rm -f "$run_dir/display"' EXIT
  for _ in $(seq 100); do
    [ -S "/tmp/.X11-unix/X${display#:}" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb $display failed (see $run_dir/xvfb.log)" >&2; exit 1; }
    sleep 0.1
  done
  export DISPLAY=$display
  echo "$display" >"$run_dir/display"
  echo "Xvfb runs on $display; scripts/screenshot.sh saves a picture of the window"
  # No window manager here: unmanaged windows, or Wine waits ~2 s whenever a message box closes.
  managed=N
fi

# The prefix.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix $WINEPREFIX (about 15 s)"
  wineboot -i >"$run_dir/wineboot.log" 2>&1
  wineserver -w  # the registry is on disk once the wineserver has ended
fi
# Debian's Wine ships "MS Sans Serif" (Window1's face) and Marlett (the caption buttons) in
# fonts-wine but finds them only in the prefix's Fonts folder.
for font in sserife.fon marlett.ttf; do
  [ -e "$WINEPREFIX/drive_c/windows/Fonts/$font" ] ||
    ln -s "/usr/share/wine/fonts/$font" "$WINEPREFIX/drive_c/windows/Fonts/$font"
done

# The page files on drive C (see scripts/lib/page_files.sh): an operator's own pages stay.
pages_dir=${RV_PAGES_DIR:-}
# Built afresh (a tenth of a second) so that drive C follows the checkout.
if [ -z "$pages_dir" ] && [ -x "$root/pages/build.sh" ] && command -v node >/dev/null; then
  pages/build.sh >"$run_dir/pages.log" 2>&1 || echo "note: the pages build failed (see $run_dir/pages.log)"
fi
if [ -z "$pages_dir" ]; then
  for candidate in "$root/build/pages" "$root/build-win32/pages" "$root/pages/out"; do
    [ -f "$candidate/a" ] && { pages_dir=$candidate; break; }
  done
fi
put_pages "$pages_dir" "$root/scripts/release/shipped-pages.txt" "$run_dir" \
  "$WINEPREFIX/drive_c" || echo "note: not every page file could be put on drive C (see above)" >&2

# COM1..COM4 and window management, applied only when they changed: Wine reads the Ports key when
# its wineserver starts, so a change needs that wineserver restarted.
wineserver_pid() {  # the process id of this prefix's wineserver, if one runs
  local name pid
  name="server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")"
  for pid in $(pgrep -x wineserver; pgrep -x wineserver64); do
    [ "$(basename "$(readlink "/proc/$pid/cwd" 2>/dev/null)")" = "$name" ] && {
      echo "$pid"
      return 0
    }
  done
  return 1
}
wineserver_running() {
  wineserver_pid >/dev/null
}
settings="REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
\"Managed\"=\"$managed\"

[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]"
for n in 1 2 3 4; do
  var=RV_COM$n
  settings+=$'\n'"\"COM$n\"=\"${!var:-/dev/ttyS$((n - 1))}\""
done
stamp=$WINEPREFIX/.redo-velto-settings
if [ "$(cat "$stamp" 2>/dev/null)" != "$settings" ]; then
  if wineserver_running; then
    echo "note: Wine already runs in $WINEPREFIX (another copy?); COM ports unchanged" >&2
  else
    printf '%s\n' "$settings" >"$run_dir/settings.reg"
    wine reg import "$run_dir/settings.reg" >>"$run_dir/wineboot.log" 2>&1
    wineserver -k || true
    wineserver -w
    printf '%s' "$settings" >"$stamp"
  fi
fi
for n in 1 2 3 4; do
  var=RV_COM$n
  echo "COM$n -> ${!var:-/dev/ttyS$((n - 1))}"
done

# Port 80: the sockets are made by wineserver, so it needs the right to bind a port below 1024.
port80_allowed() {
  [ "$(id -u)" -eq 0 ] && return 0
  [ "$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)" -le 80 ] &&
    return 0
  local ambient server
  ambient=$(awk '/^CapAmb/ {print $2}' /proc/self/status)
  (((0x$ambient >> 10) & 1)) && return 0  # CAP_NET_BIND_SERVICE is bit 10
  server=$(readlink -f "$(command -v wineserver)")
  for server in "$server" /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver32; do
    [ -x "$server" ] && command -v getcap >/dev/null &&
      getcap "$server" 2>/dev/null | grep -q cap_net_bind_service && return 0
  done
  return 1
}
if ! port80_allowed; then
  cat >&2 <<EOF
note: this user cannot bind TCP port 80 (not root, no CAP_NET_BIND_SERVICE,
      net.ipv4.ip_unprivileged_port_start is $(cat /proc/sys/net/ipv4/ip_unprivileged_port_start)):
      the window works, but the control server will not listen. To allow it, either
        sudo sysctl -w net.ipv4.ip_unprivileged_port_start=80
      (until the next boot; put it in /etc/sysctl.d/ to keep it), or run this script as root.
EOF
elif command -v ss >/dev/null && [ -n "$(ss -Hltn 'sport = :80' 2>/dev/null)" ]; then
  echo "note: another program listens on port 80: the control server will not listen" >&2
fi

# One CPU for the program and its wineserver. Under Wine every socket and file call is a round
# trip to the wineserver, and on a machine with several processors each one that crosses CPUs
# waits for a wake-up; bound to one CPU together they serve several times the requests.
least_busy_cpu() {  # of the CPUs this script may use, the one idlest over half a second
  local allowed
  allowed=$(taskset -cp $$ | sed 's/.*: //')
  { cat /proc/stat; sleep 0.5; cat /proc/stat; } | awk -v allowed="$allowed" '
    BEGIN {
      n = split(allowed, parts, ",")
      for (i = 1; i <= n; i++) {
        if (split(parts[i], range, "-") == 2) { for (c = range[1]; c <= range[2]; c++) ok[c] = 1 }
        else ok[parts[i]] = 1
      }
    }
    /^cpu[0-9]/ {
      cpu = substr($1, 4); total = 0
      for (f = 2; f <= NF; f++) total += $f
      idle = $5 + $6
      if (cpu in total0) { dt[cpu] = total - total0[cpu]; di[cpu] = idle - idle0[cpu] }
      else { total0[cpu] = total; idle0[cpu] = idle }
    }
    END {
      best = ""
      for (cpu in dt) if (cpu in ok && dt[cpu] > 0 && (best == "" || di[cpu] / dt[cpu] > share)) {
        best = cpu; share = di[cpu] / dt[cpu]
      }
      print best
    }'
}
cpu=${RV_CPU:-}
if [ "$cpu" != none ] && [ "$(uname -s)" = Linux ] && command -v taskset >/dev/null; then
  [ -n "$cpu" ] || cpu=$(least_busy_cpu)
else
  cpu=none
fi

echo "starting Project1.exe (prefix $WINEPREFIX)"
cd "$(dirname "$exe")"
status=0
if [ "$cpu" = none ] || [ -z "$cpu" ]; then
  wine "$exe" || status=$?
else
  echo "bound to CPU $cpu with its wineserver (RV_CPU=none leaves them unbound)"
  taskset -c "$cpu" wine "$exe" &
  program=$!
  # A wineserver already running for this prefix (another program of it) did not inherit the
  # binding; bind it too, every thread. A new one was started by the program and did.
  for _ in $(seq 50); do
    server=$(wineserver_pid) && break
    sleep 0.1
  done
  [ -n "${server:-}" ] && taskset -a -cp "$cpu" "$server" >/dev/null
  wait "$program" || status=$?
fi
exit $status
