#!/usr/bin/env bash
# A two-record print job through Qt to a real CUPS queue with the cups-pdf backend, and the PDF
# that the queue wrote. The test runs its own cupsd on a private socket (nothing of the system's
# CUPS set-up is touched) and removes it and its PDF afterwards.
#   cups_print.sh PROBE_PROGRAM
# Exit 77 (skipped) with the reason when the machine cannot run it.
set -euo pipefail
probe=$1
skip() { echo "Übersprungen: $*"; exit 77; }
command -v cupsd >/dev/null || skip "cupsd fehlt (Debian-Paket cups)"
command -v lpadmin >/dev/null || skip "lpadmin fehlt (Debian-Paket cups-client)"
command -v pdftotext >/dev/null || skip "pdftotext fehlt (Debian-Paket poppler-utils)"
[[ -e /usr/lib/cups/backend/cups-pdf ]] || skip "das Backend cups-pdf fehlt (Debian-Paket printer-driver-cups-pdf)"
ppd=$(find /usr/share/ppd -name 'CUPS-PDF_noopt.ppd' -print -quit 2>/dev/null || true)
[[ -n $ppd ]] || skip "die PPD-Datei CUPS-PDF_noopt.ppd fehlt (Debian-Paket printer-driver-cups-pdf)"
# cupsd starts the backend with the rights it is installed with (0700 root): only a cupsd of root
# can run it.
[[ $(id -u) == 0 ]] || skip "das Backend cups-pdf läuft nur unter einem cupsd von root; dieser Test läuft als $(id -un)"

dir=$(mktemp -d /tmp/karto-cups.XXXXXX)
chmod 755 "$dir"
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir"/{spool/tmp,cache,state,log,ppd,work}
cat > "$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
SystemGroup root
CONF
cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" > "$dir/log/cupsd.out" 2>&1 &
pid=$!
for _ in $(seq 50); do [[ -S $dir/cups.sock ]] && break; sleep 0.2; done
[[ -S $dir/cups.sock ]] || { cat "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null; echo "cupsd startet nicht"; exit 1; }
export CUPS_SERVER=$dir/cups.sock
queue=KartoProbe
lpadmin -p "$queue" -v cups-pdf:/ -P "$ppd" -E 2>&1 | grep -v 'deprecated' || true

# cups-pdf writes into the PDF folder of the user's home (its Out setting "${HOME}/PDF").
out="$(getent passwd "$(id -un)" | cut -d: -f6)/PDF"
title="Karto-CUPS-$$-$RANDOM"
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$probe" "$queue" "$title" "$dir/work"
pdf=
for _ in $(seq 150); do
  pdf=$(find "$out" -maxdepth 1 -name "$title*.pdf" -print -quit 2>/dev/null || true)
  [[ -n $pdf ]] && ! lpstat -o "$queue" 2>/dev/null | grep -q . && break
  sleep 0.2
done
[[ -n $pdf ]] || { lpstat -W all -o 2>&1; tail -20 "$dir/log/error_log" 2>/dev/null; echo "kein PDF der Warteschlange in $out"; exit 1; }
# The queue's PDF passed PostScript and Ghostscript (the cups-pdf backend): its text is there
# but its fonts lost the mapping to characters, so pdftotext gives the glyphs in another
# encoding. What must hold: one page with two lines of the mask's shape "Autor N: Titel N", the
# two records in mask order: the same glyphs in both lines except at the two places of the
# record's number, where each line repeats its own glyph and the lines differ.
pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
text=$(pdftotext -layout "$pdf" - | sed 's/^ *//; s/ *$//' | grep -v '^$' || true)
rm -f "$pdf"
[[ $pages == 1 ]] || { echo "$pages Seiten statt einer"; exit 1; }
python3 - "$text" <<'PY' || { echo "$text"; echo "die beiden Datensätze stehen nicht in Maskenform im PDF"; exit 1; }
import sys
lines = [l for l in sys.argv[1].replace("\f", "\n").splitlines() if l.strip()]
assert len(lines) == 2, lines
a, b = lines
assert len(a) == len(b), lines
diff = [i for i in range(len(a)) if a[i] != b[i]]
assert len(diff) == 2 and diff[1] == len(a) - 1, diff
assert a[diff[0]] == a[diff[1]] and b[diff[0]] == b[diff[1]], lines
PY
echo "PDF der Warteschlange $queue mit beiden Datensätzen gefunden."
