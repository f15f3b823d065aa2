#!/usr/bin/env bash
# Installs what is missing, builds Karto, lays out its program directory and starts it.
#   KARTO_HOME    program directory (default $XDG_DATA_HOME/karto or ~/.local/share/karto), kept between runs
#   KARTO_WININI  the WIN.INI stand-in (default $XDG_CONFIG_HOME/karto/win.ini or ~/.config/karto/win.ini)
#   JOBS          parallel build jobs (default CMAKE_BUILD_PARALLEL_LEVEL, else all cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/release"
jobs=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARTO_TESTS=OFF
# An older build directory can hold stale generated meta-object code after new Qt classes
# arrived; one retry with it removed repairs that.
cmake --build "$build" -j "$jobs" || {
  find "$build" -type d -name "*_autogen" -prune -exec rm -rf {} +
  cmake --build "$build" -j "$jobs"
}

# An XDG base directory counts only when it is an absolute path, as Karto itself reads them.
xdg() { if [[ ${1:-} == /* ]]; then printf '%s' "$1"; else printf '%s' "$HOME/$2"; fi; }
home_dir=${KARTO_HOME:-$(xdg "${XDG_DATA_HOME:-}" .local/share)/karto}
export KARTO_WININI=${KARTO_WININI:-$(xdg "${XDG_CONFIG_HOME:-}" .config)/karto/win.ini}
"$root/scripts/install-home.sh" "$home_dir" "$KARTO_WININI" "$build/share"

exec "$build/bin/karto" "$@"
