#!/usr/bin/env bash
# The real program under a real X server, worked as an operator works it: keyboard and mouse
# events only, and never a window focused on the program's behalf. It runs twice, beside a
# window manager (openbox) and in a kiosk without one; each run ends by comparing hist.txt and
# the saved status list byte for byte.
# Usage: desk-e2e.sh ORVANE MAKE_SAMPLE ARTEFACT_DIR
# Screenshots and files are kept in ARTEFACT_DIR on failure, or always with ORVANE_E2E_KEEP=1.
# ARTEFACT_DIR/lend-desk.png, the lend desk after a lend beside openbox, is always kept: it is
# the README's picture (docs/lend-desk.png). A last run has two desks on two X servers share
# one PostgreSQL server: a unit lent at one is returned at the other.
set -euo pipefail
orvane=$1 make_sample=$2 artefacts=$3

# The real X server's windows, whatever the GUI tests run with.
export QT_QPA_PLATFORM=xcb
root=$(mktemp -d)
xvfb_pid='' wm_pid='' app_pid=''
session='' work='' main='' step=0

stop() {
    for pid in "$app_pid" "$wm_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; } || true
    done
    app_pid='' wm_pid='' xvfb_pid=''
}

cleanup() {
    status=$?
    stop
    stop_two_desks
    rm -rf "$artefacts"
    mkdir -p "$artefacts"
    [ -f "$root/lend-desk.png" ] && cp "$root/lend-desk.png" "$artefacts/"
    if [ "$status" -ne 0 ] || [ -n "${ORVANE_E2E_KEEP:-}" ]; then
        for dir in "$root"/*/; do
            [ -d "$dir" ] || continue
            mkdir -p "$artefacts/$(basename "$dir")"
            cp -r "$dir"shots "$dir"*.txt "$dir"*.log "$dir"*.csv "$artefacts/$(basename "$dir")/" 2>/dev/null || true
        done
        echo "e2e: screenshots and files in $artefacts" >&2
    fi
    rm -rf "$root"
    exit "$status"
}
trap cleanup EXIT

fail() { echo "e2e ($session): $*" >&2; exit 1; }
shot() { step=$((step + 1)); import -window root "$work/shots/$(printf %02d "$step")-$1.png" 2>/dev/null || true; }

# --- the session: an X server of its own, with or without a window manager

start_display() {
    local n display=''
    for n in $(seq 90 120); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
    done
    [ -n "$display" ] || fail "no free X display number"
    # -noreset: the server would otherwise reset as the probe below disconnects, refusing whoever
    # connects in that moment (openbox, then, now and again).
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=$display
    for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && return; sleep 0.1; done
    fail "cannot start the X server (Xvfb $display)"
}

# Orvane starts only once openbox has taken the screen, or the window would come up unmanaged.
start_openbox() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return
        sleep 0.1
    done
    fail "openbox did not take the screen"
}

# --- what an operator does, and what the test looks at

# Waits for a visible window whose name matches, as long as it takes to come up.
window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
gone() {
    for _ in $(seq 1 200); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    fail "window '$1' did not close"
}
# Waits until the window has the keyboard focus, which the program must take by itself.
has_focus() {
    for _ in $(seq 1 200); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
        sleep 0.05
    done
    fail "${2:-the window} did not get the keyboard focus (focus: $(xdotool getwindowfocus 2>&1))"
}
key() { xdotool key --clearmodifiers "$@"; }
# A scanner: the code at a few milliseconds a key, then Enter (or the keys given).
scan() {
    xdotool type --delay 2 "$1"
    shift
    if [ $# -eq 0 ]; then key Return; else key "$@"; fi
}
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
# The first three tabs by a click; the history tab lies beyond the window's width.
tab() {
    local x=(85 275 441)
    click "${x[$1]}" 38
}
# A 確認 box comes up, is closed by Enter, and the main window has the focus again.
confirm_box() {
    local box
    box=$(window '^確認$') || fail "no 確認 box"
    has_focus "$box" "the 確認 box"
    shot "$1"
    key Return
    gone '^確認$'
    has_focus "$main" "the main window after the 確認 box"
}

# --- the steps of a run, in order

# Open with: `orvane -- FILE` loads FILE (here one whose name starts with a dash) once the
# window is up; a second start hands its file to the running Orvane (which shows that this one is
# missing) and ends with 0, opening no window. The status list saved afterwards shows the
# register the command line loaded.
step_open_with() {
    local dialog
    cp register.xlsx ./-register.xlsx
    "$orvane" -- -register.xlsx >"$work/open-with.log" 2>&1 &
    app_pid=$!
    main=$(window '^Orvane$') || fail "orvane FILE: the main window did not come up"
    has_focus "$main" "the main window started with a file"
    timeout 20 "$orvane" missing.xlsx || fail "the second start did not end with 0"
    confirm_box open-with-missing
    [ "$(xdotool search --onlyvisible --name '^Orvane$' | wc -l)" -eq 1 ] || fail "a second start opened a window"
    key alt+f
    key s
    dialog=$(window '^(Save As|Save|名前を付けて保存)$') || fail "no save dialog"
    has_focus "$dialog" "the save dialog"
    xdotool type --delay 2 "$work/open-with"
    key Return
    gone '^(Save As|Save|名前を付けて保存)$'
    has_focus "$main" "the main window after the save dialog"
    step_exit
    [ "$(head -n 1 open-with.csv | iconv -f CP932 -t UTF-8)" = $'状態,機器番号,学籍番号\r' ] &&
        [ "$(wc -l <open-with.csv)" -eq 29 ] || fail "orvane FILE did not load the register"
}

step_start() {
    "$orvane" >"$work/orvane.log" 2>&1 &
    app_pid=$!
    main=$(window '^Orvane$') || fail "the main window did not come up"
    has_focus "$main" "the main window at start"
    shot started
}

# ファイル > 機器情報を開く, by access keys; the path typed into the file dialog.
step_open() {
    local dialog
    key alt+f
    key o
    dialog=$(window '^(Open|開く)$') || fail "no open dialog"
    has_focus "$dialog" "the open dialog"
    shot open-dialog
    xdotool type --delay 2 "$work/register.xlsx"
    key Return
    gone '^(Open|開く)$'
    has_focus "$main" "the main window after the open dialog"
    shot loaded
}

# Both orders, the keypad Enter, a failure with its box and the scans right after it, a
# scanner's double Enter, and "Clear" pressed by Enter.
step_lend() {
    tab 0
    scan PC-001
    scan S1001
    scan S1002
    scan PC-002
    scan PC-003 KP_Enter
    scan S1003 KP_Enter
    scan PC-999
    scan S1004
    confirm_box not-found
    scan PC-006
    scan S1006
    scan PC-008 Return Return
    scan S1008
    shot lent
    if [ "$session" = openbox ]; then
        import -frame -window "$main" "$root/lend-desk.png" 2>/dev/null || fail "no screenshot of the lend desk"
    fi
    scan S1009
    xdotool type --delay 2 PC-007
    key Tab
    key Return
    shot cleared
    scan PC-007
    scan S1007
}

# One unit back, one that is not lent with its box and a return right after it, and a double
# Enter that raises no box.
step_return() {
    tab 1
    scan PC-001
    shot returned
    scan PC-004
    confirm_box not-lent
    scan PC-002 Return Return
    scan PC-003
}

# Equipment tab: sorted by the ID column; then the history tab, by the keyboard.
step_tables() {
    tab 2
    click 167 117
    shot sorted
    key ctrl+Tab
    shot history
}

# ヘルプ > About: Escape leaves it open, Enter closes it; a fixed dialog above the main window.
step_about() {
    local box
    key alt+h
    key a
    box=$(window '^バージョン情報$') || fail "no About box"
    has_focus "$box" "the About box"
    shot about
    xprop -id "$box" WM_TRANSIENT_FOR _NET_WM_WINDOW_TYPE _NET_WM_ALLOWED_ACTIONS >"$work/about-props.txt" 2>&1 || true
    grep -q "WM_TRANSIENT_FOR(WINDOW): window id # $(printf '0x%x' "$main")$" "$work/about-props.txt" ||
        fail "the About box is not transient for the main window"
    # openbox keeps minimise for every dialog whatever its hints say; on a transient one it
    # minimises the main window together with it.
    if [ "$session" = openbox ]; then
        grep '_NET_WM_ALLOWED_ACTIONS' "$work/about-props.txt" | grep -q '_NET_WM_ACTION_CLOSE' ||
            fail "openbox lists no allowed actions for the About box"
        ! grep -Eq '_NET_WM_ACTION_(MAXIMIZE|RESIZE)' "$work/about-props.txt" ||
            fail "openbox offers to maximise or resize the About box"
    fi
    key Escape
    sleep 0.3
    xdotool search --onlyvisible --name '^バージョン情報$' >/dev/null || fail "Escape closed the About box"
    key Return
    gone '^バージョン情報$'
    has_focus "$main" "the main window after the About box"
}

# ファイル > 保存, a name typed without extension.
step_save() {
    local dialog
    key alt+f
    key s
    dialog=$(window '^(Save As|Save|名前を付けて保存)$') || fail "no save dialog"
    has_focus "$dialog" "the save dialog"
    xdotool type --delay 2 "$work/status"
    key Return
    gone '^(Save As|Save|名前を付けて保存)$'
    has_focus "$main" "the main window after the save dialog"
    shot saved
}

step_exit() {
    key alt+f
    key x
    for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$app_pid" 2>/dev/null && fail "終了 did not end the program"
    app_pid=''
}

steps=(open_with start open lend return tables about save exit)

sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }
crlf() { printf '%s\r\n' "$@"; }

check_files() {
    local expected_log actual_log
    expected_log=$(crlf "PC-001, S1001, TS" "PC-002, S1002, TS" "PC-003, S1003, TS" "PC-999, S1004, TS" \
                        "PC-006, S1006, TS" "PC-008, S1008, TS" "PC-007, S1007, TS" \
                        "PC-001, return, TS" "PC-004, return, TS" "PC-002, return, TS" "PC-003, return, TS" |
                   od -An -tx1)
    actual_log=$(sed -E 's#[0-9]{4}/[0-9]{2}/[0-9]{2}, [0-9]{2}:[0-9]{2}:[0-9]{2}\r$#TS\r#' hist.txt | od -An -tx1)
    [ "$expected_log" = "$actual_log" ] || { cp hist.txt hist-actual.txt; fail "hist.txt differs"; }

    {
        sjis "状態,機器番号,学籍番号"; printf '\r\n'
        crlf ",12," ",CAM-01," ",CAM-02," ",CAM-03," ",CAM-04," ",CAM-05,"
        crlf ",PC-001," ",PC-002," ",PC-003," ",PC-004," ",PC-005," ",PC-005,"
        for i in 6 7 8; do sjis "貸,PC-00$i,S100$i"; printf '\r\n'; done
        for i in $(seq 9 20); do printf ',PC-%03d,\r\n' "$i"; done
        sjis ",ＰＣ－０２１,"; printf '\r\n'
    } >expected.csv
    [ -f status.csv ] || fail "status.csv was not saved"
    cmp expected.csv status.csv || fail "status.csv differs"
}

run() {
    session=$1 work=$root/$1 step=0
    mkdir -p "$work/shots"
    cd "$work"
    # A runtime folder of this run's own for the hand-over socket, which no running Orvane shares.
    mkdir -m 700 "$work/run"
    export XDG_RUNTIME_DIR=$work/run
    unset ORVANE_INSTANCE_NAME
    start_display
    [ "$session" = openbox ] && start_openbox
    "$make_sample" "$work/register.xlsx"
    for s in "${steps[@]}"; do "step_$s"; done
    check_files
    stop
    echo "e2e ($session): passed"
}

# --- two desks sharing one lending store

pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
desk_pids=() pg_data=''

# initdb and the server refuse root: they run as nobody, in a folder of their own that holds
# the only way in, a Unix socket.
as_server_user() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }

start_postgres() {
    local dir=$1
    mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ]; then chmod o+x "$root"; chown nobody "$dir"; fi
    pg_data=$dir/data
    as_server_user "$pg_bin/initdb" -D "$pg_data" -U orvane -A trust -E UTF8 --locale=C --no-sync >"$work/initdb.log" 2>&1 ||
        fail "initdb failed"
    as_server_user "$pg_bin/pg_ctl" -D "$pg_data" -l "$dir/server.log" -w \
        -o "-k $dir -c listen_addresses=''" start >"$work/pg_ctl.log" 2>&1 || fail "the PostgreSQL server did not start"
}

# Each Orvane before its X server, newest first.
stop_two_desks() {
    local i
    for ((i = ${#desk_pids[@]} - 1; i >= 0; --i)); do
        { kill "${desk_pids[i]}" 2>/dev/null; wait "${desk_pids[i]}" 2>/dev/null; } || true
    done
    desk_pids=()
    if [ -n "$pg_data" ]; then as_server_user "$pg_bin/pg_ctl" -D "$pg_data" -m immediate -w stop >/dev/null 2>&1 || true; fi
    pg_data=''
}

# One desk: an X server and Orvane on it with the store and the register; desk_NAME holds its
# display and main window for at_desk.
start_desk() {
    local name=$1 store=$2
    start_display
    desk_pids+=("$xvfb_pid")
    xvfb_pid=''
    "$orvane" --store "$store" "$work/register.xlsx" >"$work/$name.log" 2>&1 &
    desk_pids+=("$!")
    main=$(window '^Orvane$') || fail "desk $name: the main window did not come up"
    has_focus "$main" "desk $name's main window"
    printf -v "desk_$name" '%s %s' "$DISPLAY" "$main"
}

at_desk() { read -r DISPLAY main <<<"$1"; export DISPLAY; }

save_status_list() {
    key alt+f
    key s
    window '^(Save As|Save|名前を付けて保存)$' >/dev/null || fail "no save dialog"
    xdotool type --delay 2 "$work/$1"
    key Return
    gone '^(Save As|Save|名前を付けて保存)$'
}

# The unit's line in a saved status list.
unit_line() { iconv -f CP932 -t UTF-8 "$work/$1.csv" | tr -d '\r' | grep -m 1 "^[^,]*,$2,"; }

run_two_desks() {
    session=two-desks work=$root/two-desks step=0
    mkdir -p "$work/shots"
    cd "$work"
    # The hand-over sockets in a runtime folder of this run's own, one per display.
    mkdir -m 700 "$work/run"
    export XDG_RUNTIME_DIR=$work/run
    unset ORVANE_INSTANCE_NAME
    "$make_sample" "$work/register.xlsx"
    start_postgres "$root/postgres"
    local store="postgresql://orvane@/orvane?host=$root/postgres"
    as_server_user "$pg_bin/psql" -X -q -h "$root/postgres" -U orvane -d postgres -c 'CREATE DATABASE orvane' ||
        fail "cannot create the database"
    start_desk a "$store"
    start_desk b "$store"

    # Lent at desk A, by the keyboard: the lend tab is two tabs to the left of the equipment tab.
    at_desk "$desk_a"
    key ctrl+shift+Tab
    key ctrl+shift+Tab
    scan PC-001
    scan S2001
    shot lent-at-a
    # Desk B shows it within a second, with nothing done there.
    at_desk "$desk_b"
    sleep 1
    save_status_list b-after-lend
    [ "$(unit_line b-after-lend PC-001)" = "貸,PC-001,S2001" ] || fail "desk B does not show the lend at desk A"

    # Returned at desk B: no box, as for any unit lent here.
    key ctrl+shift+Tab
    scan PC-001
    shot returned-at-b
    sleep 0.5
    ! xdotool search --onlyvisible --name '^確認$' >/dev/null 2>&1 || fail "desk B refused the return"
    at_desk "$desk_a"
    sleep 1
    save_status_list a-after-return
    [ "$(unit_line a-after-return PC-001)" = ",PC-001," ] || fail "desk A does not show the return at desk B"

    [ "$("$pg_bin/psql" -X -At -h "$root/postgres" -U orvane -d orvane \
          -c "SELECT equipment || ' ' || coalesce(student, '') || ' ' || outcome FROM transactions ORDER BY id")" \
      = $'PC-001 S2001 lent\nPC-001 S2001 returned' ] || fail "the store's record differs"
    [ "$("$pg_bin/psql" -X -At -h "$root/postgres" -U orvane -d orvane -c "SELECT lent_desk <> returned_desk FROM loans")" = t ] ||
        fail "lent and returned at the same desk"
    stop_two_desks
    echo "e2e ($session): passed"
}

run openbox
run kiosk
run_two_desks
