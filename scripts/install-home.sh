#!/usr/bin/env bash
# The installer's part of scripts/run.sh: lays out a program directory and registers it in the
# WIN.INI stand-in.
#   install-home.sh PROGRAM_DIR WININI [SHIPPED_DIR]
# A new program directory gets the settings template resources/KARTO.INI, with the example print
# mask resources/masks/BEISPIEL.PMK registered in it, and the shipped side tables (*.dbf of
# SHIPPED_DIR); an existing KARTO.INI (in any letter case), its masks and existing tables are never
# touched. WININI gets [Karto] Programmverzeichnis=PROGRAM_DIR (absolute), in cp1252
# with CR LF like every profile file; its other groups and lines stay as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
home_dir=$1
winini=$2
shipped=${3:-}
mkdir -p "$home_dir" "$(dirname "$winini")"
home_dir=$(cd "$home_dir" && pwd)

# An entry of dir whose name matches $2 without regard to case (the first one), or nothing.
find_blind() { find "$1" -maxdepth 1 -iname "$2" -print -quit; }

if ! dir_cp1252=$(printf '%s' "$home_dir" | iconv -f UTF-8 -t CP1252 2>/dev/null); then
  echo "Das Programmverzeichnis $home_dir enthält Zeichen außerhalb des Windows-Zeichensatzes;" \
       "bitte KARTO_HOME auf ein anderes Verzeichnis setzen." >&2
  exit 1
fi

if [[ -z $(find_blind "$home_dir" 'karto.ini') ]]; then
  # The example mask's entry names it by its place in this directory.
  [[ -n $(find_blind "$home_dir" 'beispiel.pmk') ]] || cp -n "$root/resources/masks/BEISPIEL.PMK" "$home_dir/BEISPIEL.PMK"
  new_ini=$(mktemp "$home_dir/KARTO.INI.XXXXXX")
  KARTO_DIR="$dir_cp1252" LC_ALL=C awk '{
      line = $0; out = ""; mark = "@PROGRAMMVERZEICHNIS@"
      while ((i = index(line, mark)) > 0) { out = out substr(line, 1, i - 1) ENVIRON["KARTO_DIR"]; line = substr(line, i + length(mark)) }
      print out line
    }' \
    "$root/resources/KARTO.INI" > "$new_ini"
  chmod 0644 "$new_ini"
  mv -n "$new_ini" "$home_dir/KARTO.INI"
  rm -f "$new_ini"
fi
if [[ -n "$shipped" ]]; then
  for f in "$shipped"/*.dbf; do
    [[ -e "$f" ]] || continue
    name=$(basename "$f")
    [[ -n $(find_blind "$home_dir" "$name") ]] || cp -n "$f" "$home_dir/$name"
  done
fi

[[ -f "$winini" ]] || : > "$winini"
new_winini=$(mktemp "$winini.XXXXXX")
trap 'rm -f "$new_winini"' EXIT
# Group and key names compare without regard to case; the first [Karto] group counts.
KARTO_DIR="$dir_cp1252" LC_ALL=C awk '
  function entry() { print "Programmverzeichnis=" ENVIRON["KARTO_DIR"] "\r"; done = 1 }
  {
    t = $0; sub(/\r$/, "", t); gsub(/^[ \t]+|[ \t]+$/, "", t)
    if (t ~ /^\[/) {
      if (in_karto && !done) entry()
      name = t; sub(/^\[[ \t]*/, "", name); sub(/[ \t]*\].*$/, "", name)
      in_karto = !seen && tolower(name) == "karto"
      if (in_karto) seen = 1
    } else if (in_karto && !done && index(t, "=") > 0) {
      key = substr(t, 1, index(t, "=") - 1); sub(/[ \t]+$/, "", key)
      if (tolower(key) == "programmverzeichnis") { entry(); next }
    }
    print
  }
  END {
    if (in_karto && !done) entry()
    if (!done) { if (NR > 0) print "\r"; print "[Karto]\r"; entry() }
  }' "$winini" > "$new_winini"
if ! cmp -s "$new_winini" "$winini"; then
  chmod --reference="$winini" "$new_winini"
  mv "$new_winini" "$winini"
fi
