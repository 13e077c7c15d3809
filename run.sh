#!/usr/bin/env bash
# Installs what is missing, builds the player and starts it with the given modules and list files
# (the demo module when none is given). Without a graphical display it plays them in the terminal.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$(nproc)"
[ $# -eq 0 ] && set -- "$here/resources/demo.mod"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$here/build/rondelay" "$@"
fi
echo "No graphical display: playing in the terminal instead (Ctrl-C stops)."
for f in "$@"; do
  case "$f" in
    @*|-*) continue ;;
  esac
  "$here/build/rondelay-render" --play "$f"
done
