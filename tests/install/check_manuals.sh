#!/usr/bin/env bash
# Every option that a program's own help text names is in its manual page.
# Usage: check_manuals.sh MAN_DIR RENDER_PROGRAM [PLAYER_PROGRAM]
set -euo pipefail
man_dir=$1 render=$2 player=${3:-}

if ! command -v man >/dev/null; then
    echo "SKIP: man is not installed (Debian: man-db)"
    exit 77
fi

failures=0
# check NAME HELP_TEXT: each option word of the help text appears in the page as printed.
check() {
    local name=$1 help=$2 page options
    page=$(LC_ALL=C MANWIDTH=200 man -l "$man_dir/$name.1" 2>/dev/null | col -b)
    options=$(grep -oE -- '(^|[ ,(])--?[a-z?][a-z-]*' <<<"$help" | sed -E 's/^[ ,(]//' | sort -u)
    [ -n "$options" ] || { echo "FAIL: no options found in the help of $name"; failures=$((failures + 1)); }
    for option in $options; do
        grep -qF -- "$option" <<<"$page" || { echo "FAIL: $name.1 lacks $option"; failures=$((failures + 1)); }
    done
    echo "$name: $(wc -w <<<"$options") options checked"
}

check rondelay-render "$("$render" --help)"
if [ -n "$player" ]; then
    # Without a display the player prints its syntax and shows no box.
    check rondelay "$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET "$player" -help)"
fi
[ $failures -eq 0 ] || exit 1
