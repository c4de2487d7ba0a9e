#!/usr/bin/env bash
# Report cards of a class of 30 to PDF: the report engine (bench_report_cards) against LibreOffice in
# headless mode converting the same 30 cards, written as HTML documents. The target is a tenth of
# LibreOffice's time or less. Skips when LibreOffice is not installed.
# Usage: benchmarks/report_cards_vs_libreoffice.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
soffice="$(command -v soffice || command -v libreoffice || true)"
if [ -z "$soffice" ]; then
  echo "LibreOffice ist nicht installiert: Vergleich übersprungen."
  exit 0
fi
bench="$build/benchmarks/bench_report_cards"
if [ ! -x "$bench" ]; then
  echo "$bench fehlt: erst scripts/build --target bench_report_cards ausführen." >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The cards the engine benchmark prints: title part, twelve grades, a long remark, signatures.
subjects=(Deutsch Mathematik Englisch Französisch Biologie Chemie Physik Geschichte Erdkunde Kunst Musik Sport)
remark="Sie arbeitet im Unterricht aufmerksam mit, bringt eigene Ideen ein und hilft anderen gern. Ihre schriftlichen Arbeiten sind sorgfältig und vollständig. "
remarks=""
for _ in $(seq 40); do remarks+="$remark"; done
mkdir -p "$work/cards" "$work/pdf"
for pupil in $(seq 0 29); do
  {
    echo "<html><head><meta charset=\"utf-8\"></head><body style=\"font-family: 'Liberation Sans'\">"
    echo "<h2 align=\"center\">Gesamtschule am Stadtpark</h2><p align=\"center\"><small>Name und amtliche Bezeichnung der Schule</small></p>"
    echo "<h1 align=\"center\">Zeugnis</h1><p align=\"center\">für <b>Vorname $pupil Nachname</b><br>geboren am 01.02.2012<br>Klasse 8b     Schuljahr 2026/27     1. Halbjahr</p><hr>"
    echo "<table width=\"100%\">"
    row=0
    for subject in "${subjects[@]}"; do
      row=$((row + 1))
      echo "<tr><td>$subject</td><td align=\"center\" bgcolor=\"#eeeeee\">$((1 + (row + pupil) % 6))</td></tr>"
    done
    echo "</table><p align=\"justify\">$remarks</p><p>Ort, den 30.01.2027</p>"
    echo "<p>Klassenleitung ____________________  Schulleitung ____________________</p><p>[X] versetzt</p>"
    echo "<p><small>Allgemeines Zeugnisformular</small></p></body></html>"
  } >"$work/cards/card$pupil.html"
done

profile="file://$work/profile"
# A first run sets up LibreOffice's profile, so that it is not counted.
"$soffice" --headless "-env:UserInstallation=$profile" --convert-to pdf --outdir "$work/warm" "$work/cards/card0.html" \
  >/dev/null 2>&1 || true
start=$(date +%s%N)
"$soffice" --headless "-env:UserInstallation=$profile" --convert-to pdf --outdir "$work/pdf" "$work"/cards/*.html \
  >/dev/null 2>&1
end=$(date +%s%N)
written=$(find "$work/pdf" -name '*.pdf' | wc -l)
if [ "$written" -ne 30 ]; then
  echo "LibreOffice hat nur $written von 30 PDF-Dateien geschrieben." >&2
  exit 1
fi
office_ms=$(((end - start) / 1000000))

engine_ms=$("$bench" --benchmark_format=json 2>/dev/null |
  python3 -c 'import json, sys; print(round(json.load(sys.stdin)["benchmarks"][0]["real_time"]))')

python3 - "$engine_ms" "$office_ms" <<'PY'
import sys
engine, office = float(sys.argv[1]), float(sys.argv[2])
ratio = office / engine if engine > 0 else float("inf")
print(f"Berichtsmodul: {engine:.0f} ms, LibreOffice: {office:.0f} ms, Faktor {ratio:.1f}")
print("Ziel (mindestens Faktor 10) erreicht." if ratio >= 10 else "Ziel (mindestens Faktor 10) verfehlt.")
PY
