#!/usr/bin/env bash
# Installs what is missing, builds Karto, lays out its program directory and starts it.
#   KARTO_HOME   program directory (default ~/.local/share/karto), kept between runs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARTO_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

home_dir=${KARTO_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/karto}
config_dir=${XDG_CONFIG_HOME:-$HOME/.config}/karto
mkdir -p "$home_dir" "$config_dir"

# The installer's part: a new program directory gets the settings template and the shipped
# side tables; an existing KARTO.INI (in any letter case) and existing tables are never touched.
if ! find "$home_dir" -maxdepth 1 -iname 'karto.ini' | grep -q .; then
  cp "$root/resources/KARTO.INI" "$home_dir/KARTO.INI"
fi
for f in "$build"/share/*.dbf; do
  [[ -e "$f" ]] || continue
  name=$(basename "$f")
  find "$home_dir" -maxdepth 1 -iname "$name" | grep -q . || cp "$f" "$home_dir/$name"
done

# WIN.INI stand-in: [Karto] Programmverzeichnis names the program directory.
winini=${KARTO_WININI:-$config_dir/win.ini}
if ! grep -qi '^Programmverzeichnis=' "$winini" 2>/dev/null; then
  printf '[Karto]\r\nProgrammverzeichnis=%s\r\n' "$home_dir" >> "$winini"
fi

exec "$build/bin/karto" "$@"
