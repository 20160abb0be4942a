# Shell functions for the window tests that look at the X server from outside (sourced): the
# window manager's stacking order, the active window, and a program's open report (a window of the
# given name that stands for another one, WM_TRANSIENT_FOR).

# The managed windows from bottom to top.
x11_stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'; }

# True when X window $2 lies above X window $1 in the stacking order.
x11_above() {
    local order i a=-1 b=-1
    read -ra order < <(x11_stacking)
    for i in "${!order[@]}"; do
        ((order[i] == $1)) && a=$i
        ((order[i] == $2)) && b=$i
    done
    ((a >= 0 && b > a))
}

x11_active() { xdotool getactivewindow 2>/dev/null; }

# The visible windows named by the pattern $1 that stand for another window (dialogs), with
# xdotool's further search options after it (e.g. --pid N).
x11_dialogs() {
    local pattern=$1 w
    shift
    for w in $(xdotool search --all --onlyvisible "$@" --name "$pattern" 2>/dev/null); do
        xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id' && echo "$w"
    done
}
