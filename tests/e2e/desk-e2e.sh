#!/usr/bin/env bash
# The real program under a real X server, worked as an operator works it: keyboard and mouse
# events only. Then hist.txt and the saved status list are compared byte for byte.
# Usage: desk-e2e.sh ORVANE MAKE_SAMPLE ARTEFACT_DIR (kept on failure, or always with ORVANE_E2E_KEEP=1)
set -euo pipefail
orvane=$1 make_sample=$2 artefacts=$3

work=$(mktemp -d)
shots="$work/shots"
mkdir -p "$shots"
xvfb_pid='' app_pid=''
step=0

cleanup() {
    status=$?
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$artefacts"
    if [ "$status" -ne 0 ] || [ -n "${ORVANE_E2E_KEEP:-}" ]; then
        mkdir -p "$artefacts"
        cp -r "$shots" "$work"/*.txt "$work"/*.log "$work"/*.csv "$artefacts"/ 2>/dev/null || true
        echo "e2e: screenshots and files in $artefacts" >&2
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

fail() { echo "e2e: $*" >&2; exit 1; }
shot() { step=$((step + 1)); import -window root "$shots/$(printf %02d "$step")-$1.png" 2>/dev/null || true; }
# Waits for a visible window whose name matches, as long as it takes to come up.
window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
gone() {
    for _ in $(seq 1 200); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    fail "window '$1' did not close"
}
# There is no window manager to hand the focus back when a dialog closes.
focus_main() { xdotool windowfocus --sync "$main"; }
key() { xdotool key --clearmodifiers "$@"; }
# A scanner: the code at a few milliseconds a key, then Enter.
scan() { xdotool type --delay 2 "$1"; key "${2:-Return}"; }
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
confirm_box() {
    local box
    box=$(window '^確認$') || fail "no 確認 box"
    shot "$1"
    key Return
    gone '^確認$'
    focus_main
}

# A display of our own.
for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
[ -n "${display:-}" ] || fail "no free X display number"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "cannot start the X server (Xvfb $display)"

cd "$work"
"$make_sample" "$work/register.xlsx"

# Open with: `orvane FILE` loads FILE once the window is up; a second start hands its file to
# the running Orvane (which shows that this one is missing) and ends with 0, opening no window.
# The status list saved afterwards shows the register the command line loaded.
instance="$work/orvane.socket"
ORVANE_INSTANCE_NAME=$instance "$orvane" "$work/register.xlsx" >"$work/open-with.log" 2>&1 &
app_pid=$!
main=$(window '^Orvane$') || fail "orvane FILE: the main window did not come up"
focus_main
ORVANE_INSTANCE_NAME=$instance timeout 20 "$orvane" missing.xlsx || fail "the second start did not end with 0"
confirm_box open-with-missing
[ "$(xdotool search --onlyvisible --name '^Orvane$' | wc -l)" -eq 1 ] || fail "a second start opened a window"
key alt+f
key s
window '^(Save As|Save|名前を付けて保存)$' >/dev/null || fail "no save dialog"
xdotool type --delay 2 "$work/open-with"
key Return
gone '^(Save As|Save|名前を付けて保存)$'
focus_main
key alt+f
key x
wait "$app_pid" || fail "orvane FILE did not end cleanly"
app_pid=''
[ "$(head -n 1 open-with.csv | iconv -f CP932 -t UTF-8)" = $'状態,機器番号,学籍番号\r' ] &&
    [ "$(wc -l <open-with.csv)" -eq 29 ] || fail "orvane FILE did not load the register"

"$orvane" >"$work/orvane.log" 2>&1 &
app_pid=$!
main=$(window '^Orvane$') || fail "the main window did not come up"
focus_main
shot started

# ファイル > 機器情報を開く, by access keys; type the path into the file dialog.
key alt+f
key o
window '^(Open|開く)$' >/dev/null || fail "no open dialog"
shot open-dialog
xdotool type --delay 2 "$work/register.xlsx"
key Return
gone '^(Open|開く)$'
focus_main
shot loaded

# Lend tab: both orders, the keypad Enter, and one failure with its box.
click 85 38
scan PC-001
scan S1001
scan S1002
scan PC-002
scan PC-003 KP_Enter
scan S1003 KP_Enter
shot lent
scan PC-999
scan S1004
confirm_box not-found

# Return tab: one unit back, one that is not lent.
click 275 38
scan PC-001
shot returned
scan PC-004
confirm_box not-lent

# Equipment tab: sort by the ID column.
click 441 38
click 167 117
shot sorted

# ファイル > 保存, a name typed without extension.
key alt+f
key s
window '^(Save As|Save|名前を付けて保存)$' >/dev/null || fail "no save dialog"
xdotool type --delay 2 "$work/status"
key Return
gone '^(Save As|Save|名前を付けて保存)$'
focus_main
shot saved

key alt+f
key x
for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$app_pid" 2>/dev/null && fail "終了 did not end the program"
app_pid=''

sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }
crlf() { printf '%s\r\n' "$@"; }

expected_log=$(crlf "PC-001, S1001, TS" "PC-002, S1002, TS" "PC-003, S1003, TS" "PC-999, S1004, TS" \
                    "PC-001, return, TS" "PC-004, return, TS" | od -An -tx1)
actual_log=$(sed -E 's#[0-9]{4}/[0-9]{2}/[0-9]{2}, [0-9]{2}:[0-9]{2}:[0-9]{2}\r$#TS\r#' hist.txt | od -An -tx1)
[ "$expected_log" = "$actual_log" ] || { cp hist.txt hist-actual.txt; fail "hist.txt differs"; }

{
    sjis "状態,機器番号,学籍番号"; printf '\r\n'
    crlf ",12," ",CAM-01," ",CAM-02," ",CAM-03," ",CAM-04," ",CAM-05," ",PC-001,"
    sjis "貸,PC-002,S1002"; printf '\r\n'
    sjis "貸,PC-003,S1003"; printf '\r\n'
    crlf ",PC-004," ",PC-005," ",PC-005,"
    for i in $(seq 6 20); do printf ',PC-%03d,\r\n' "$i"; done
    sjis ",ＰＣ－０２１,"; printf '\r\n'
} >expected.csv
[ -f status.csv ] || fail "status.csv was not saved"
cmp expected.csv status.csv || fail "status.csv differs"
echo "e2e: passed"
