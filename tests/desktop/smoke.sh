#!/usr/bin/env bash
# Desktop smoke test: the real program in a virtual X display, with fresh data, config and
# runtime folders. The window appears and shows the page, the page reaches the native side, the
# store file is made, the log holds no toolkit complaint of ours, a second start exits 0 without
# a second window, SIGTERM ends the program before the quit's bound with the whole store in
# tarnik.db, and SIGTERM and SIGHUP end it as well when its parent started it with both blocked.
#
#   TARNIK_EXE=build/debug/tarnik bash tests/desktop/smoke.sh
#   TARNIK_EXE=build/release/tarnik bash tests/desktop/smoke.sh
#
# `make test` runs both. The release window is the one a user starts, and these checks are what
# a user sees. The checks through the window bridge (tests/platform, DesktopBridge) and the ways
# out of the window (DesktopQuit) need the test programs, which only the sanitized build has:
# they run with build/debug only.
set -u

EXE=${TARNIK_EXE:?set TARNIK_EXE to the tarnik executable}
EXE=$(readlink -f "$EXE")

if [ -z "${DISPLAY:-}" ] || [ -z "${TARNIK_SMOKE_IN_XVFB:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x900x24" env TARNIK_SMOKE_IN_XVFB=1 bash "$0" "$@"
fi

WAIT_S=60
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnik-smoke.XXXXXX")
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export TARNIK_LOG=ipc
# Boxes go to a file instead of blocking the test; any box is a failure here.
export TARNIK_DIALOG_LOG="$work/dialogs.jsonl"
# GTK and WebKit keep caches for the life of the process; the sanitizer's leak report at exit
# would make the exit code of a sanitized build non-zero.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; }

first_pid=""
cleanup() {
  if [ -n "$first_pid" ] && kill -0 "$first_pid" 2>/dev/null; then kill -KILL "$first_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Number of top-level windows titled exactly "Tarnik".
tarnik_windows() { xwininfo -root -tree 2>/dev/null | grep -c '^ *0x[0-9a-f]* "Tarnik":' || true; }

# wait_until SECONDS COMMAND...: true once the command succeeds, false when time is up.
wait_until() {
  local limit=$1 start=$SECONDS
  shift
  while ! "$@"; do
    [ $((SECONDS - start)) -ge "$limit" ] && return 1
    kill -0 "$first_pid" 2>/dev/null || return 1
    sleep 0.25
  done
}

# wait_for_end PID ERR_FILE: waits for the program to end by itself. $end_rc is its exit code,
# $end_ms the time since $end_from (date +%s%N) and $end_how what ended it: "the quit" or "the
# bound" (which says so on stderr, and whose code is 1), or "the guard", which kills a program
# still running after a minute. The bound is the program's own: the time is only reported.
wait_for_end() {
  local pid=$1 err=$2 guard
  (
    for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    echo killed >"$work/guard-$pid"
  ) &
  guard=$!
  end_rc=0
  wait "$pid" || end_rc=$?
  end_ms=$((($(date +%s%N) - end_from) / 1000000))
  wait "$guard" 2>/dev/null
  if [ -e "$work/guard-$pid" ]; then
    end_how="the guard"
  elif grep -q "the quit reached its bound" "$err"; then
    end_how="the bound"
  else
    end_how="the quit"
  fi
}

has_window() { [ "$(tarnik_windows)" -ge 1 ]; }
# Any of the program's own commands (not a "plugin:" one) shows the page reached the dispatcher.
page_called() { grep -q -E '^\[IPC\] [a-z_]+$' "${1:-$work/first.err}"; }

# An argument the program does not read must not change the start.
"$EXE" --autostart >"$work/first.out" 2>"$work/first.err" &
first_pid=$!

if wait_until "$WAIT_S" has_window; then pass "a window titled \"Tarnik\" appears"; else fail "a window titled \"Tarnik\" appears"; fi
win=$(xwininfo -root -tree 2>/dev/null | grep '^ *0x[0-9a-f]* "Tarnik":' | awk '{print $1}' | head -n 1)
if [ -n "$win" ] && xprop -id "$win" _NET_WM_ICON 2>/dev/null | grep -q 'Icon (29 x 32)'; then
  pass "the window carries the 29 x 32 icon"
else
  fail "the window carries the 29 x 32 icon"
fi
if wait_until "$WAIT_S" page_called; then
  pass "the page's first command reached the native side"
else
  fail "the page's first command reached the native side"
fi
# A view that never painted is one colour; the page's first screen has gradients and text.
colours() { import -window "$win" png:- 2>/dev/null | convert png:- -format '%k' info: 2>/dev/null || echo 0; }
page_drawn() { [ "$(colours)" -ge 16 ]; }
if [ -n "$win" ] && wait_until "$WAIT_S" page_drawn; then
  pass "the window shows the page"
else
  fail "the window shows the page (colours: $(colours))"
fi
if [ -f "$XDG_DATA_HOME/com.tarnik.quorvex/tarnik.db" ]; then pass "tarnik.db is made in the data folder"; else fail "tarnik.db is made in the data folder"; fi
# The start-up log (to the page's first command) holds no GLib CRITICAL or WARNING of this
# process: such a line means a toolkit call of ours was refused. GLib names the process by the
# application id and its pid; WebKit's own child processes carry other pids.
ours_complained() { grep -E "\\([^():]+:${first_pid}\\): ([A-Za-z0-9_-]+-)?(CRITICAL|WARNING) \\*\\*" "$@"; }
if complaints=$(ours_complained "$work/first.err"); then
  fail "the start-up log has no CRITICAL or WARNING of ours: $complaints"
else
  pass "the start-up log has no CRITICAL or WARNING of ours"
fi
startup_lines=$(wc -l <"$work/first.err")

second_rc=0
timeout 30 "$EXE" >"$work/second.out" 2>"$work/second.err" || second_rc=$?
if [ "$second_rc" -eq 0 ]; then pass "a second start exits 0"; else fail "a second start exits 0 (got $second_rc)"; fi
sleep 1
n=$(tarnik_windows)
if [ "$n" -eq 1 ]; then pass "still exactly one \"Tarnik\" window"; else fail "still exactly one \"Tarnik\" window (found $n)"; fi
if kill -0 "$first_pid" 2>/dev/null; then pass "the first copy keeps running"; else fail "the first copy keeps running"; fi

end_from=$(date +%s%N)
kill -TERM "$first_pid" 2>/dev/null
wait_for_end "$first_pid" "$work/first.err"
if [ "$end_rc" -eq 0 ]; then pass "SIGTERM ends the program with exit code 0"; else fail "SIGTERM ends the program with exit code 0 (got $end_rc)"; fi
if [ "$end_how" = "the quit" ]; then
  pass "it ends before the quit's bound (${end_ms} ms)"
else
  fail "it ends before the quit's bound (ended by $end_how after ${end_ms} ms)"
fi
# The store file alone, read as a copy of it would be (immutable: no -wal is looked at), holds
# the schema and the administrator; no log with content is left beside it.
store="$XDG_DATA_HOME/com.tarnik.quorvex/tarnik.db"
in_file=$(python3 - "$store" <<'PY' 2>&1
import sqlite3, sys
c = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro&immutable=1", uri=True)
tables = c.execute("SELECT count(*) FROM sqlite_master WHERE type = 'table'").fetchone()[0]
admin = c.execute("SELECT role_id FROM users WHERE id = 'admin'").fetchall()
print(tables, admin[0][0] if admin else "none")
PY
)
if [ "${in_file%% *}" -ge 20 ] 2>/dev/null && [ "${in_file#* }" = "root" ]; then
  pass "tarnik.db alone holds the schema and the administrator"
else
  fail "tarnik.db alone holds the schema and the administrator (tables, admin role: $in_file)"
fi
if [ -s "$store-wal" ]; then fail "no -wal with content is left ($(stat -c %s "$store-wal") bytes)"; else pass "no -wal with content is left"; fi
if complaints=$(tail -n "+$((startup_lines + 1))" "$work/first.err" | ours_complained); then
  fail "nor does the rest of the log, to the end: $complaints"
else
  pass "nor does the rest of the log, to the end"
fi
first_pid=""

# Started by a parent that blocks SIGTERM and SIGHUP (pthread_sigmask before exec; the mask
# outlives exec), the program still ends on each of them: it unblocks them as it starts. The
# parent takes the place of the shell it runs in, so `$!` is the program's pid. It puts the quit
# signals back to their defaults first: a test run started under nohup would hand the program an
# ignored SIGHUP, which the program rightly keeps.
from_a_blocking_parent() {
  exec python3 -c 'import os, signal, sys
for sig in (signal.SIGPIPE, signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    signal.signal(sig, signal.SIG_DFL)
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGHUP})
os.execv(sys.argv[1], sys.argv[1:])' "$@"
}
for sig in TERM HUP; do
  check="from a parent that blocks SIGTERM and SIGHUP, SIG$sig ends the program with exit code 0 before the quit's bound"
  from_a_blocking_parent "$EXE" >"$work/blocked.out" 2>"$work/blocked-$sig.err" &
  first_pid=$!
  if ! wait_until "$WAIT_S" page_called "$work/blocked-$sig.err"; then
    fail "$check (the page never called)"
    tail -n 20 "$work/blocked-$sig.err"
    kill -KILL "$first_pid" 2>/dev/null
    wait "$first_pid" 2>/dev/null
    first_pid=""
    continue
  fi
  end_from=$(date +%s%N)
  kill -"$sig" "$first_pid"
  wait_for_end "$first_pid" "$work/blocked-$sig.err"
  if [ "$end_rc" = 0 ] && [ "$end_how" = "the quit" ] && [ ! -s "$store-wal" ]; then
    pass "$check (${end_ms} ms)"
  else
    fail "$check (exit code $end_rc, ended by $end_how after ${end_ms} ms)"
    tail -n 20 "$work/blocked-$sig.err"
  fi
  first_pid=""
done

# The bridge between page and native side, checked case by case in a window of its own, a
# restart through the process extension, the page's confirm and alert boxes, error boxes
# asked for on worker threads, a window that offers no navigation (right-click menu, the
# mouse's back and forward buttons, keys, links), driven by xdotool, and SIGTERM while a
# loopback terminal holds a card payment.
bridge="$(dirname "$EXE")/tests/test_platform"
if [ -x "$bridge" ]; then
  if TARNIK_DESKTOP_TESTS=1 "$bridge" --gtest_filter='DesktopBridge.*' --gtest_brief=1 >"$work/bridge.log" 2>&1 &&
    grep -q '^\[  PASSED  \] 6 tests' "$work/bridge.log" && ! grep -q 'SKIPPED\|FAILED' "$work/bridge.log"; then
    pass "window bridge, the page's own boxes, restart, worker-thread boxes, no navigation, a quit during a held payment (test_platform DesktopBridge)"
  else
    fail "window bridge, the page's own boxes, restart, worker-thread boxes, no navigation, a quit during a held payment (test_platform DesktopBridge)"
    cat "$work/bridge.log"
  fi
  # Every way a shop's PC ends the program, each in a window with an X server of its own:
  # SIGTERM, SIGHUP, both at once, SIGTERM twice while a task is at work, SIGTERM with the X
  # server ended, the X server ended alone, SIGTERM and SIGHUP after a restart, SIGTERM under
  # nohup, SIGTERM while a box of the main thread is open, and while a command's panic box is.
  if TARNIK_DESKTOP_TESTS=1 "$bridge" --gtest_filter='WaysOut/DesktopQuit.*' --gtest_brief=1 >"$work/quit.log" 2>&1 &&
    grep -q '^\[  PASSED  \] 11 tests' "$work/quit.log" && ! grep -q 'SKIPPED\|FAILED' "$work/quit.log"; then
    pass "every way out ends before the quit's bound with the last row in tarnik.db alone (test_platform DesktopQuit)"
  else
    fail "every way out ends before the quit's bound with the last row in tarnik.db alone (test_platform DesktopQuit)"
    cat "$work/quit.log"
  fi
else
  echo "skip the bridge checks: $bridge is not built (they run with the sanitized build)"
fi

# Once more on a Turkish desktop (LANG=tr_TR.UTF-8), with a store the dev host of this build
# seeded: a card sale from the page to a loopback terminal of the text-line form, and a cash
# sale whose receipt goes to a loopback printer on port 9100. GTK takes the desktop's locale,
# where the C library writes 303.6 as "303,60"; the terminal and the slip must read "303.60".
# The run fails, never skips, where the locale is missing, and the window says which locale it
# took, so that a run left in "C" cannot pass.
turkish_desktop() {
  local check="on a Turkish desktop" tr="$work/tr" devhost
  devhost="$(dirname "$EXE")/tarnik-devhost"
  if ! locale -a 2>/dev/null | grep -qx 'tr_TR.utf8'; then
    fail "$check: locale -a lists tr_TR.utf8 (scripts/install-deps.sh generates it)"
    return
  fi
  if [ ! -x "$devhost" ]; then
    fail "$check: $devhost seeds its store"
    return
  fi
  mkdir -p "$tr/data" "$tr/config" "$tr/run" "$tr/peers"
  chmod 700 "$tr/run"
  local -a dirs=(XDG_DATA_HOME="$tr/data" XDG_CONFIG_HOME="$tr/config" XDG_RUNTIME_DIR="$tr/run")
  python3 "$(dirname "$0")/turkish_peers.py" "$tr/peers" 2>"$tr/peers.err" &
  local peers_pid=$!
  peers_ready() { [ -s "$tr/peers/ready" ]; }
  local i
  for i in $(seq 1 240); do peers_ready && break; kill -0 "$peers_pid" 2>/dev/null || break; sleep 0.25; done
  if ! peers_ready; then
    fail "$check: the loopback terminal and printer listen ($(cat "$tr/peers.err"))"
    kill "$peers_pid" 2>/dev/null
    return
  fi
  local terminal_port printer_address
  read -r terminal_port printer_address <"$tr/peers/ready"

  # The store: the first run done, the devices on loopback, one product of ₺303.60.
  env "${dirs[@]}" "$devhost" >"$tr/devhost.out" 2>"$tr/devhost.err" &
  local devhost_pid=$!
  local seeded
  seeded=$(python3 - "$tr/devhost.out" "$terminal_port" "$printer_address" <<'PY' 2>&1
import json, re, sys, time, urllib.request
out, terminal_port, printer = sys.argv[1], int(sys.argv[2]), sys.argv[3]
for _ in range(240):
    m = re.search(r"devhost: http://127\.0\.0\.1:(\d+)/ token=(\S+)", open(out).read())
    if m:
        break
    time.sleep(0.25)
else:
    sys.exit("the dev host never said where it listens")
port, token = m.groups()
def call(cmd, args=None):
    body = json.dumps({"cmd": cmd} if args is None else {"cmd": cmd, "args": args}).encode()
    req = urllib.request.Request(f"http://127.0.0.1:{port}/__ipc", data=body, method="POST",
                                 headers={"Content-Type": "application/json", "X-Tarnik-Token": token})
    answer = json.loads(urllib.request.urlopen(req, timeout=30).read())
    if not answer.get("ok"):
        sys.exit(f"{cmd}: {answer.get('error')}")
    return answer.get("value")
settings = call("get_app_settings")
settings.update(is_first_run=False, pos_enabled=True, pos_ip="127.0.0.2", pos_port=terminal_port, pos_brand="GENERIC",
                receipt_printer_mode="ETHERNET", receipt_printer_port=printer)
call("save_app_settings", {"settings": settings})
call("save_product", {"product": {
    "id": "", "branch_id": "main", "barcode": "8690000000035", "name": "Kaşar Peyniri", "category_id": None,
    "unit": "Adet", "purchase_price": 1, "sale_price": 303.6, "tax_rate": 20, "stock_quantity": 100,
    "min_stock_level": 5, "is_favorite": False, "is_active": True, "synced": False,
    "updated_at": "2025-01-15T10:20:30Z", "tare_weight": 0}})
print("seeded")
PY
)
  kill -TERM "$devhost_pid" 2>/dev/null
  wait "$devhost_pid" 2>/dev/null
  if [ "$seeded" != seeded ]; then
    fail "$check: the dev host seeds the store ($seeded)"
    kill "$peers_pid" 2>/dev/null
    return
  fi

  env -u LC_ALL -u LC_NUMERIC -u LANGUAGE "${dirs[@]}" LANG=tr_TR.UTF-8 TARNIK_LOG=ipc,locale \
    "$EXE" >"$tr/window.out" 2>"$tr/window.err" &
  first_pid=$!
  local log="$tr/window.err"
  wait_until "$WAIT_S" grep -q '^\[Locale\] ' "$log"
  if grep -qx -F '[Locale] LC_NUMERIC=tr_TR.UTF-8 decimal_point=,' "$log"; then
    pass "$check: the window's process runs in tr_TR.UTF-8, whose decimal point is a comma"
  else
    fail "$check: the window's process runs in tr_TR.UTF-8 ($(grep '^\[Locale\]' "$log"))"
  fi
  local win=""
  find_win() {
    win=$(xwininfo -root -tree 2>/dev/null | grep '^ *0x[0-9a-f]* "Tarnik":' | awk '{print $1}' | head -n 1)
    [ -n "$win" ]
  }
  calls() { grep -c "^\[IPC\] $1\$" "$log" || true; }
  called() { [ "$(calls "$1")" -ge "$2" ]; }
  sent() { ls "$tr/peers" | grep -c "^$1-" || true; }
  asked_terminal() { [ "$(sent terminal)" -ge 1 ]; }
  asked_terminal_twice() { [ "$(sent terminal)" -ge 2 ]; }
  printed() { grep -l -F "$1" "$tr"/peers/printer-* >/dev/null 2>&1; }
  # Presses a key until the device has what the sale sends it: the page takes a payment key
  # only once the scanned line is in the basket.
  press_until() {
    local key=$1
    shift
    for _ in 1 2 3 4 5 6; do
      xdotool key "$key"
      wait_until 10 "$@" && return 0
    done
    return 1
  }
  local step="the window shows the sign-in"
  if wait_until "$WAIT_S" find_win && wait_until "$WAIT_S" called get_app_settings 1; then
    step="the administrator signs in"
  fi
  # The form shows after the splash; typed into before it, the keys go nowhere, so the sign-in
  # is typed again (each field emptied first) until the page has asked to sign in.
  sign_in() {
    xdotool windowfocus --sync "$win"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 30 admin
    xdotool key Tab ctrl+a BackSpace
    xdotool type --delay 30 plover58
    xdotool key Return
    wait_until 10 called login 1
  }
  if [ "$step" = "the administrator signs in" ]; then
    for _ in 1 2 3 4 5 6; do sign_in && break; done
  fi
  if [ "$step" = "the administrator signs in" ] && called login 1 && wait_until "$WAIT_S" called get_dashboard_stats 1; then
    step="the counter opens"
    # The sidebar's second entry, "Hızlı Satış (POS)", in the window's 1280 x 720.
    xdotool mousemove --window "$win" 123 139 click 1
  fi
  if [ "$step" = "the counter opens" ] && wait_until "$WAIT_S" called get_open_payment 2; then
    step="a scan and the card key ask the terminal"
    xdotool type --delay 30 8690000000035
    xdotool key Return
  fi
  if [ "$step" = "a scan and the card key ask the terminal" ] && wait_until "$WAIT_S" called search_product 1 &&
    press_until F11 asked_terminal; then
    step="the card sale is recorded"
  fi
  if [ "$step" = "the card sale is recorded" ] && wait_until "$WAIT_S" called resolve_payment 1; then
    # The terminal declines the cash sale; the cashier continues without it (the question's
    # first button), and the sale prints its slip.
    step="a scan of two and the cash key print the receipt"
    xdotool type --delay 30 '2*8690000000035'
    xdotool key Return
  fi
  if [ "$step" = "a scan of two and the cash key print the receipt" ] && wait_until "$WAIT_S" called search_product 2 &&
    press_until F12 asked_terminal_twice && press_until Return printed "TOPLAM: 607.20 TL"; then
    step=done
  fi
  if [ "$step" = done ]; then
    pass "$check: the page's steps ran to the receipt"
  else
    fail "$check: the page's steps ran to the receipt (stopped at: $step)"
    grep '^\[IPC\]' "$log" | tail -n 20
  fi
  if grep -qx -F 'SALE|303.60|CREDIT_CARD|TRY' "$tr"/peers/terminal-* 2>/dev/null; then
    pass "$check: the card sale asks the terminal for SALE|303.60|CREDIT_CARD|TRY"
  else
    fail "$check: the card sale asks the terminal for SALE|303.60|CREDIT_CARD|TRY (it was sent: $(cat "$tr"/peers/terminal-* 2>/dev/null | tr '\n' ' '))"
  fi
  if printed "TOPLAM: 607.20 TL"; then
    pass "$check: the cash sale's receipt reads TOPLAM: 607.20 TL"
  else
    fail "$check: the cash sale's receipt reads TOPLAM: 607.20 TL (printed: $(cat "$tr"/peers/printer-* 2>/dev/null | grep -a TOPLAM))"
  fi
  kill -TERM "$first_pid" 2>/dev/null
  wait "$first_pid" 2>/dev/null
  first_pid=""
  kill "$peers_pid" 2>/dev/null
  wait "$peers_pid" 2>/dev/null
}
turkish_desktop

if [ ! -s "$TARNIK_DIALOG_LOG" ]; then pass "no error box was shown"; else fail "no error box was shown: $(cat "$TARNIK_DIALOG_LOG")"; fi

if [ "$failed" -gt 0 ]; then
  echo "--- first copy, stderr (last lines)"
  tail -n 40 "$work/first.err"
  echo "--- second copy, stderr (last lines)"
  tail -n 20 "$work/second.err"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
