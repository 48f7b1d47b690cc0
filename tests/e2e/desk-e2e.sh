#!/usr/bin/env bash
# The real program under a real display server, worked as an operator works it: keyboard and
# mouse events only, and never a window focused on the program's behalf. It runs three times:
# under an X server beside a window manager (openbox), in an X kiosk without one, and in a
# Wayland session (sway) that also hears the desk through a sound server. Each run ends by
# comparing hist.txt and the saved status list byte for byte.
# Usage: desk-e2e.sh ORVANE MAKE_SAMPLE ACTIVATION_LAUNCH ARTEFACT_DIR RELAY
# Screenshots and files are kept in ARTEFACT_DIR on failure, or always with ORVANE_E2E_KEEP=1.
# ARTEFACT_DIR/lend-desk.png, the lend desk after a lend beside openbox, is always kept: it is
# the README's picture (docs/lend-desk.png). A last run has two desks on two X servers share
# one PostgreSQL server: a unit lent at one is returned at the other, and the first desk's
# lending history shows it (ARTEFACT_DIR/history-dialog.png); and the same two lend on while
# their way to the server is stalled, one is killed, and all reaches the server once.
set -euo pipefail
orvane=$1 make_sample=$2 activation_launch=$3 artefacts=$4 relay=$5

root=$(mktemp -d)
# The Wayland session's user must reach its run's folder.
chmod 755 "$root"
xvfb_pid='' wm_pid='' app_pid='' other_pid='' sway_pid='' sound_pid='' listener_pid=''
session='' kind='' work='' main='' step=0 tab_now=0 runtime='' level=''

stop() {
    for pid in "$listener_pid" "$app_pid" "$other_pid" "$wm_pid" "$xvfb_pid" "$sound_pid" "$sway_pid"; do
        [ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; } || true
    done
    listener_pid='' app_pid='' other_pid='' wm_pid='' xvfb_pid='' sound_pid='' sway_pid=''
}

cleanup() {
    status=$?
    stop
    stop_two_desks
    declare -F stop_relay >/dev/null && stop_relay
    rm -rf "$artefacts"
    mkdir -p "$artefacts"
    [ -f "$root/lend-desk.png" ] && cp "$root/lend-desk.png" "$artefacts/"
    [ -f "$root/history-dialog.png" ] && cp "$root/history-dialog.png" "$artefacts/"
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

fail() {
    echo "e2e ($session): $*" >&2
    [ -z "$kind" ] || "${kind}_shot" "$work/shots/failed.png"
    exit 1
}

# --- an X11 session: an X server of its own, with or without a window manager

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
    export DISPLAY=$display QT_QPA_PLATFORM=xcb
    # No sound service: a box rings the display's bell.
    export CANBERRA_DRIVER=pulse PULSE_SERVER=unix:$work/no-sound-server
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

# --- a Wayland session: sway's headless backend and a sound server with a null output, run by
# an unprivileged user in a private runtime folder, as a desktop session runs them

# The session's user: nobody when the test runs as root.
user=()
[ "$(id -u)" -ne 0 ] || user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
# What runs a program in the session: under X11 the test's own environment; under Wayland the
# session's user, runtime folder, display and sound server. A program left running is started
# with "${launch[@]}" itself, so that its process id is the program's.
launch=(env)
in_session() { "${launch[@]}" "$@"; }

start_sway() {
    runtime=$work/runtime
    mkdir -p "$runtime/home" "$runtime/config" "$runtime/cache"
    chmod 700 "$runtime"
    [ "$(id -u)" -ne 0 ] || chown -R nobody:nogroup "$work"
    # A launcher's token lets a window take the focus, as desktops let it.
    printf '%s\n' 'output HEADLESS-1 resolution 1024x768' 'xwayland disable' \
        'focus_on_window_activation focus' >"$work/sway.conf"
    wayland_display='' swaysock=''
    "${user[@]}" env HOME="$runtime/home" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
    sway_pid=$!
    for _ in $(seq 1 100); do
        wayland_display=$(cd "$runtime" && ls -d wayland-[0-9] 2>/dev/null | head -n 1) || true
        swaysock=$(ls "$runtime"/sway-ipc.*.sock 2>/dev/null | head -n 1) || true
        if [ -n "$wayland_display" ] && [ -n "$swaysock" ]; then
            launch=(env HOME="$runtime/home" XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$runtime/config"
                     XDG_CACHE_HOME="$runtime/cache" WAYLAND_DISPLAY="$wayland_display" SWAYSOCK="$swaysock"
                     QT_QPA_PLATFORM=wayland CANBERRA_DRIVER=pulse PULSE_SERVER="unix:$runtime/pulse/native")
            launch=("${user[@]}" "${launch[@]}")
            in_session swaymsg -t get_version >/dev/null 2>&1 && return
        fi
        sleep 0.1
    done
    fail "cannot start sway"
}

# The desk's speakers: a null output whose monitor the test records.
start_sound() {
    "${launch[@]}" pulseaudio --daemonize=no --exit-idle-time=-1 -n --log-target=stderr \
        -L module-native-protocol-unix -L 'module-null-sink sink_name=desk' >"$work/pulseaudio.log" 2>&1 &
    sound_pid=$!
    for _ in $(seq 1 100); do
        in_session pactl info >/dev/null 2>&1 && return
        sleep 0.1
    done
    fail "cannot start the sound server"
}

# --- what an operator does, and what the test looks at, once for each display server

x11_window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
x11_windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
x11_focus() { xdotool getwindowfocus 2>/dev/null || true; }
x11_key() { xdotool key --clearmodifiers "$@"; }
x11_type() { xdotool type --delay 2 "$1"; }
x11_shot() { import -window root "$1" 2>/dev/null || true; }

# sway's windows: the containers that show a client's surface.
wl_views() { in_session swaymsg -t get_tree | jq -c '.. | objects | select(has("app_id") and .visible)'; }
wl_windows() { wl_views | jq -r --arg name "$1" 'select((.name // "") | test($name)) | .id'; }
wl_window() {
    local id
    for _ in $(seq 1 200); do
        id=$(wl_windows "$1" | head -n 1)
        [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    return 1
}
wl_focus() { in_session swaymsg -t get_tree | jq -r 'first(.. | objects | select(.focused)) | .id'; }
# wtype 0.4 reads standard input in batches of a hundred characters, so each action types from a
# process of its own, all of its keys from one keyboard; the pause lets the compositor hand the
# new keyboard's keymap to the window before the first key.
wl_key() {
    local args=(-s 150) k mods
    for k in "$@"; do
        mods=()
        while [[ $k == *+* ]]; do
            mods+=("${k%%+*}")
            k=${k#*+}
        done
        for m in "${mods[@]}"; do args+=(-M "$m"); done
        args+=(-k "$k")
        for m in "${mods[@]}"; do args+=(-m "$m"); done
        args+=(-s 200)
    done
    in_session wtype "${args[@]}"
}
wl_type() { in_session wtype -s 150 -- "$1"; }
wl_shot() { in_session grim "$1" 2>/dev/null || true; }

window() { "${kind}_window" "$@"; }
windows() { "${kind}_windows" "$@"; }
key() { "${kind}_key" "$@"; }
typed() { "${kind}_type" "$@"; }
shot() { step=$((step + 1)); "${kind}_shot" "$work/shots/$(printf %02d "$step")-$1.png"; }

gone() {
    for _ in $(seq 1 200); do
        [ -z "$(windows "$1")" ] && return 0
        sleep 0.05
    done
    fail "window '$1' did not close"
}
# Waits until the window has the keyboard focus, which the program must take by itself.
has_focus() {
    for _ in $(seq 1 200); do
        [ "$("${kind}_focus")" = "$1" ] && return 0
        sleep 0.05
    done
    fail "${2:-the window} did not get the keyboard focus (focus: $("${kind}_focus"))"
}
# A scanner: the code at a few milliseconds a key, then Enter (or the keys given).
scan() {
    local code=$1
    shift
    [ $# -gt 0 ] || set -- Return
    if [ "$kind" = wl ]; then
        in_session wtype -s 150 "$code" -s 20 $(printf -- '-k %s ' "$@")
    else
        typed "$code"
        key "$@"
    fi
}
# The first three tabs: by a click under X11 (the history tab lies beyond the window's width);
# by Ctrl+Tab under Wayland, where the test has no pointer.
tab() {
    if [ "$kind" = wl ]; then
        while [ "$tab_now" -ne "$1" ]; do next_tab; done
        return
    fi
    local x=(85 275 441)
    xdotool mousemove --window "$main" "${x[$1]}" 38 click 1
    tab_now=$1
}
next_tab() { key ctrl+Tab; tab_now=$(((tab_now + 1) % 4)); }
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

# The desk's sound output, recorded from a mark on. Without a sound server (the X11 runs) there
# is nothing to hear.
listen() {
    [ -n "$sound_pid" ] || return 0
    "${launch[@]}" parec -d desk.monitor --raw --format=s16le --channels=1 --rate=16000 >"$work/heard.raw" &
    listener_pid=$!
    # Recording once the monitor delivers (silence, until something plays).
    for _ in $(seq 1 100); do
        [ -s "$work/heard.raw" ] && return
        sleep 0.05
    done
    fail "cannot record the sound output"
}
# Sets level to the loudest sample since the mark, from 0 to 1.
loudness() {
    sleep 1
    kill "$listener_pid" 2>/dev/null
    wait "$listener_pid" 2>/dev/null || true
    listener_pid=''
    level=$(sox -t raw -r 16000 -e signed -b 16 -c 1 "$work/heard.raw" -n stat 2>&1 |
            awk '/^Maximum amplitude/ {print $3}')
}
heard_sound() {
    [ -n "$sound_pid" ] || return 0
    loudness
    awk -v l="${level:-0}" 'BEGIN { exit !(l > 0.01) }' || fail "$1 made no sound (loudest sample $level)"
}
heard_silence() {
    [ -n "$sound_pid" ] || return 0
    loudness
    awk -v l="${level:-1}" 'BEGIN { exit !(l < 0.001) }' || fail "$1 made a sound (loudest sample $level)"
}

# A menu command by its access keys: Alt and the menu's letter, then the item's letter.
menu() {
    if [ "$kind" = wl ]; then
        wl_key "alt+$1" "$2"
    else
        key "alt+$1"
        key "$2"
    fi
}

# --- the steps of a run, in order

# Open with: `orvane -- FILE` loads FILE (here one whose name starts with a dash) once the
# window is up; a second start hands its file to the running Orvane (which shows that this one is
# missing) and ends with 0, opening no window. The status list saved afterwards shows the
# register the command line loaded.
step_open_with() {
    local dialog
    cp register.xlsx ./-register.xlsx
    "${launch[@]}" "$orvane" -- -register.xlsx >"$work/open-with.log" 2>&1 &
    app_pid=$!
    main=$(window '^Orvane$') || fail "orvane FILE: the main window did not come up"
    has_focus "$main" "the main window started with a file"
    timeout 20 "${launch[@]}" "$orvane" missing.xlsx || fail "the second start did not end with 0"
    confirm_box open-with-missing
    [ "$(windows '^Orvane$' | wc -l)" -eq 1 ] || fail "a second start opened a window"
    menu f s
    dialog=$(window '^(Save As|Save|名前を付けて保存)$') || fail "no save dialog"
    has_focus "$dialog" "the save dialog"
    typed "$work/open-with"
    key Return
    gone '^(Save As|Save|名前を付けて保存)$'
    has_focus "$main" "the main window after the save dialog"
    step_exit
    [ "$(head -n 1 open-with.csv | iconv -f CP932 -t UTF-8)" = $'状態,機器番号,学籍番号\r' ] &&
        [ "$(wc -l <open-with.csv)" -eq 29 ] || fail "orvane FILE did not load the register"
}

step_start() {
    "${launch[@]}" "$orvane" >"$work/orvane.log" 2>&1 &
    app_pid=$!
    main=$(window '^Orvane$') || fail "the main window did not come up"
    has_focus "$main" "the main window at start"
    tab_now=2 # the equipment tab, as the form was designed
    shot started
}

# ファイル > 機器情報を開く, by access keys; the path typed into the file dialog.
step_open() {
    local dialog
    menu f o
    dialog=$(window '^(Open|開く)$') || fail "no open dialog"
    has_focus "$dialog" "the open dialog"
    shot open-dialog
    typed "$work/register.xlsx"
    key Return
    gone '^(Open|開く)$'
    has_focus "$main" "the main window after the open dialog"
    shot loaded
}

# Wayland: with another window in front, a launcher's `orvane FILE` brings Orvane to the front
# with its activation token, and the next scan lands in it (the first of the lend step's).
step_front() {
    local other
    mkdir -p "$work/other"
    cd "$work/other"
    ORVANE_INSTANCE_NAME=orvane-other "${launch[@]}" "$orvane" >"$work/other.log" 2>&1 &
    other_pid=$!
    cd "$work"
    for _ in $(seq 1 200); do
        other=$(wl_windows '^Orvane$' | grep -vx "$main" | head -n 1) || true
        [ -n "$other" ] && break
        sleep 0.1
    done
    [ -n "$other" ] || fail "the other window did not come up"
    has_focus "$other" "the other window"
    shot other-in-front
    timeout 20 "${launch[@]}" "$activation_launch" "$orvane" "$work/register.xlsx" ||
        fail "the launcher's second start did not end with 0"
    has_focus "$main" "the main window after a launcher's second start"
    shot brought-to-front
}

# Both orders, the keypad Enter, a failure with its box, heard, and the scans right after it, a
# silent lend, a scanner's double Enter, and "Clear" pressed by Enter.
step_lend() {
    tab 0
    scan PC-001
    scan S1001
    scan S1002
    scan PC-002
    scan PC-003 KP_Enter
    scan S1003 KP_Enter
    scan PC-999
    listen
    scan S1004
    confirm_box not-found
    heard_sound "the 確認 box"
    listen
    scan PC-006
    scan S1006
    heard_silence "a lend"
    scan PC-008 Return Return
    scan S1008
    shot lent
    if [ "$session" = openbox ]; then
        import -frame -window "$main" "$root/lend-desk.png" 2>/dev/null || fail "no screenshot of the lend desk"
    fi
    scan S1009
    scan PC-007 Tab Return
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

# Equipment tab: sorted by the ID column (a click: X11 only); then the history tab, by the
# keyboard.
step_tables() {
    tab 2
    [ "$kind" = wl ] || xdotool mousemove --window "$main" 167 117 click 1
    shot sorted
    next_tab
    shot history
}

# The About box's look under X11: a fixed dialog, transient for the main window.
about_props() {
    xprop -id "$1" WM_TRANSIENT_FOR _NET_WM_WINDOW_TYPE _NET_WM_ALLOWED_ACTIONS >"$work/about-props.txt" 2>&1 || true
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
}

# ヘルプ > About: Escape leaves it open, Enter closes it; a dialog above the main window (under
# sway, one that floats).
step_about() {
    local box
    menu h a
    box=$(window '^バージョン情報$') || fail "no About box"
    has_focus "$box" "the About box"
    shot "about-$tab_now"
    if [ "$kind" = wl ]; then
        in_session swaymsg -t get_tree | jq -e --argjson id "$box" '.. | objects | select(.id == $id) |
            select(.type == "floating_con")' >/dev/null || fail "the About box does not float"
    else
        about_props "$box"
    fi
    key Escape
    sleep 0.3
    [ -n "$(windows '^バージョン情報$')" ] || fail "Escape closed the About box"
    key Return
    gone '^バージョン情報$'
    has_focus "$main" "the main window after the About box"
}

# Wayland: the About box from each tab in turn, and Ctrl+Tab changes the tab after it (the tab
# bar looks different afterwards).
step_about_each_tab() {
    local before after
    for _ in 0 1 2 3; do
        step_about
        before=$work/tabs-before.png after=$work/tabs-after.png
        in_session grim -g '0,40 1024x40' "$before"
        next_tab
        sleep 0.3
        in_session grim -g '0,40 1024x40' "$after"
        ! cmp -s "$before" "$after" || fail "Ctrl+Tab did not change the tab after the About box"
    done
}

# ファイル > 保存, a name typed without extension.
step_save() {
    local dialog
    menu f s
    dialog=$(window '^(Save As|Save|名前を付けて保存)$') || fail "no save dialog"
    has_focus "$dialog" "the save dialog"
    typed "$work/status"
    key Return
    gone '^(Save As|Save|名前を付けて保存)$'
    has_focus "$main" "the main window after the save dialog"
    shot saved
}

step_exit() {
    menu f x
    for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$app_pid" 2>/dev/null && fail "終了 did not end the program"
    app_pid=''
}

x11_steps=(open_with start open lend return tables about save exit)
wl_steps=(open_with start open front lend return tables about_each_tab save exit)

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
    if [ "$kind" = wl ]; then
        # Saved unsorted: the rows in the order the ID column's sort puts them (bytewise).
        { head -n 1 status.csv; tail -n +2 status.csv | LC_ALL=C sort -s -t, -k2,2; } >status-sorted.csv
        cmp expected.csv status-sorted.csv || fail "status.csv differs"
    else
        cmp expected.csv status.csv || fail "status.csv differs"
    fi
}

# A run's folder with the sample register, and a runtime folder of the run's own for the
# hand-over sockets, which no running Orvane shares (the Wayland session has its own).
begin_run() {
    session=$1 kind=$2 work=$root/$1 step=0
    launch=(env)
    mkdir -p "$work/shots"
    cd "$work"
    mkdir -m 700 "$work/run"
    export XDG_RUNTIME_DIR=$work/run
    unset ORVANE_INSTANCE_NAME
    "$make_sample" "$work/register.xlsx"
}

run() {
    begin_run "$1" "$2"
    local -n steps=${kind}_steps
    if [ "$kind" = wl ]; then
        start_sway
        start_sound
    else
        start_display
        [ "$session" = openbox ] && start_openbox
    fi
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
    start_orvane "$name" "$store" '^Orvane$'
}

# Orvane on the current display, as a PC of its own: its own state folder (the journal); its
# main window's title as the pattern says; pid_NAME holds its process id.
start_orvane() {
    local name=$1 store=$2 title=$3
    XDG_STATE_HOME=$work/state-$name "$orvane" --store "$store" "$work/register.xlsx" >>"$work/$name.log" 2>&1 &
    desk_pids+=("$!")
    printf -v "pid_$name" '%s' "$!"
    main=$(window "$title") || fail "desk $name: the main window did not come up as $title"
    has_focus "$main" "desk $name's main window"
    printf -v "desk_$name" '%s %s' "$DISPLAY" "$main"
}

at_desk() { read -r DISPLAY main <<<"$1"; export DISPLAY; }

save_status_list() {
    key alt+f
    key s
    window '^(Save As|Save|名前を付けて保存)$' >/dev/null || fail "no save dialog"
    typed "$work/$1"
    key Return
    gone '^(Save As|Save|名前を付けて保存)$'
}

# The unit's line in a saved status list.
unit_line() { iconv -f CP932 -t UTF-8 "$work/$1.csv" | tr -d '\r' | grep -m 1 "^[^,]*,$2,"; }

# Desk A's lending history: opened by Ctrl+H, PC-001 searched by keys, the list saved by Ctrl+S
# and compared with the loan as the two desks made it (times aside, which the clock gives). The
# dialog with its row is kept as ARTEFACT_DIR/history-dialog.png.
check_lending_history() {
    local dialog display_a display_b expected actual
    key ctrl+h
    dialog=$(window '^貸出履歴$') || fail "Ctrl+H opened no lending history"
    has_focus "$dialog" "the lending history"
    scan PC-001
    sleep 1
    import -window "$dialog" "$root/history-dialog.png" 2>/dev/null || fail "no screenshot of the lending history"
    key ctrl+s
    window '^(Save As|Save|名前を付けて保存)$' >/dev/null || fail "Ctrl+S opened no save dialog"
    typed "$work/history"
    key Return
    gone '^(Save As|Save|名前を付けて保存)$'
    has_focus "$dialog" "the lending history after the save dialog"
    key Escape
    gone '^貸出履歴$'
    has_focus "$main" "desk A's main window after the lending history"
    read -r display_a _ <<<"$desk_a"
    read -r display_b _ <<<"$desk_b"
    expected=$({ sjis "機器ID,学籍番号,貸出日時,貸出窓口,返却日時,返却窓口,経過"; printf '\r\n'
                 printf 'PC-001,S2001,TS,"%s %s",TS,"%s %s",\r\n' "$(hostname)" "$display_a" "$(hostname)" "$display_b"; } |
               od -An -tx1)
    actual=$(sed -E 's#"[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"#TS#g' "$work/history.csv" | od -An -tx1)
    [ "$expected" = "$actual" ] || fail "the saved lending history differs"
}

run_two_desks() {
    begin_run two-desks x11
    start_postgres "$root/postgres"
    local store="postgresql://orvane@/orvane?host=$root/postgres"
    as_server_user "$pg_bin/psql" -X -q -h "$root/postgres" -U orvane -d postgres -c 'CREATE DATABASE orvane' ||
        fail "cannot create the database"
    "$orvane" --store "$store" --set-up-store >"$work/set-up.log" 2>&1 || fail "the store's set-up failed: $(cat "$work/set-up.log")"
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
    check_lending_history

    [ "$("$pg_bin/psql" -X -At -h "$root/postgres" -U orvane -d orvane \
          -c "SELECT equipment || ' ' || coalesce(student, '') || ' ' || outcome FROM orvane.transactions ORDER BY id")" \
      = $'PC-001 S2001 lent\nPC-001 S2001 returned' ] || fail "the store's record differs"
    [ "$("$pg_bin/psql" -X -At -h "$root/postgres" -U orvane -d orvane -c "SELECT lent_desk <> returned_desk FROM orvane.loans")" = t ] ||
        fail "lent and returned at the same desk"
    stop_two_desks
    echo "e2e ($session): passed"
}

# The relay between the desks and the server, told what to do line by line.
relay_pid=''
start_relay() {
    coproc RELAY { "$relay" "$1"; }
    relay_pid=$RELAY_PID
    read -r _ relay_port <&"${RELAY[0]}" || fail "the relay did not start"
}
relay_do() {
    local reply
    echo "$1" >&"${RELAY[1]}"
    read -r reply <&"${RELAY[0]}"
    [ "$reply" = "ok $1" ] || fail "the relay said '$reply' to '$1'"
}
stop_relay() { [ -z "$relay_pid" ] || { kill "$relay_pid" 2>/dev/null; wait "$relay_pid" 2>/dev/null; } || true; relay_pid=''; }

# The store's record of each desk's transactions, in the order it applied them.
store_record() {
    "$pg_bin/psql" -X -At -h "$root/postgres-offline" -U orvane -d orvane \
        -c "SELECT equipment || ' ' || coalesce(student, '') || ' ' || outcome FROM orvane.transactions ORDER BY equipment, id"
}

run_offline_desks() {
    begin_run offline-desks x11
    start_postgres "$root/postgres-offline"
    as_server_user "$pg_bin/psql" -X -q -h "$root/postgres-offline" -U orvane -d postgres -c 'CREATE DATABASE orvane' ||
        fail "cannot create the database"
    "$orvane" --store "postgresql://orvane@/orvane?host=$root/postgres-offline" --set-up-store >"$work/set-up.log" 2>&1 ||
        fail "the store's set-up failed: $(cat "$work/set-up.log")"
    start_relay "$root/postgres-offline/.s.PGSQL.5432"
    local store="postgresql://orvane@127.0.0.1:$relay_port/orvane"
    start_desk a "$store"
    start_desk b "$store"

    # The cable pulled: both lend on, by the keyboard, without a box.
    relay_do stall
    at_desk "$desk_a"
    key ctrl+shift+Tab
    key ctrl+shift+Tab
    scan PC-001
    scan S3001
    scan PC-002
    scan S3002
    window '^Orvane — オフライン（未送信 2 件）$' >/dev/null || fail "desk A is not offline with 2 unsent"
    shot offline-a
    at_desk "$desk_b"
    key ctrl+shift+Tab
    key ctrl+shift+Tab
    scan PC-003
    scan S3003
    window '^Orvane — オフライン（未送信 1 件）$' >/dev/null || fail "desk B is not offline with 1 unsent"
    ! xdotool search --onlyvisible --name '^確認$' >/dev/null 2>&1 || fail "a box came up while offline"

    # Desk A killed, and started again with the server still away: offline at once, its two
    # transactions kept.
    kill -9 "$pid_a"
    wait "$pid_a" 2>/dev/null || true
    at_desk "$desk_a"
    start_orvane a "$store" '^Orvane — オフライン（未送信 2 件）$'
    shot restarted-offline-a
    [ -z "$(store_record)" ] || fail "the store has transactions while the relay is stalled"

    # The cable back: both send by themselves, and the store has each transaction once.
    relay_do pass
    for name in a b; do
        at_desk "$(eval echo "\$desk_$name")"
        window '^Orvane$' >/dev/null || fail "desk $name did not come back online"
    done
    [ "$(store_record)" = $'PC-001 S3001 lent\nPC-002 S3002 lent\nPC-003 S3003 lent' ] ||
        fail "the store's record differs: $(store_record)"
    [ "$("$pg_bin/psql" -X -At -h "$root/postgres-offline" -U orvane -d orvane \
          -c "SELECT count(DISTINCT desk_id) || ' ' || count(DISTINCT (desk_id, sequence)) FROM orvane.transactions")" = "2 3" ] ||
        fail "not one desk id per desk and one row per transaction"
    stop_two_desks
    declare -F stop_relay >/dev/null && stop_relay
    echo "e2e ($session): passed"
}

run openbox x11
run kiosk x11
run wayland wl
run_two_desks
run_offline_desks
