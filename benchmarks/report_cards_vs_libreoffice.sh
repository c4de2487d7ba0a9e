#!/usr/bin/env bash
# Report cards to PDF as a user makes them, against an office suite: each side timed as a whole
# process, several paired runs in alternating order, medians compared.
#   ours:   report_cards_serial opens an encrypted data file of 30 (and of 300) pupils and writes the
#           serial PDF of the shipped form "Zeugnis allgemein".
#   office: LibreOffice Writer, headless, converts 30 comparable one-page report cards (HTML) to PDF.
# Ours keeps its program folder and settings from run to run, as an installation does; the office suite
# keeps its profile alike. For 30 pupils the output also names the fixed cost: the phases that
# report_cards_serial prints (start, open, form, pdf, close) and the process around them (loading the
# program and its libraries, and its end).
# Goals: the office run at least 20 times as long as ours for 30 pupils (median ratio of the pairs),
# 100 pupils within 2.5 times the time of 30, and at most 4 ms per additional pupil between 30 and 300.
# Installs LibreOffice's headless Writer through apt-get when it is missing.
# Usage: benchmarks/report_cards_vs_libreoffice.sh [build folder]   (RUNS=7 for more pairs)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${RUNS:-5}"
prog="$build/benchmarks/report_cards_serial"
if [ ! -x "$prog" ]; then
  echo "$prog fehlt: erst scripts/build --target report_cards_serial ausführen." >&2
  exit 1
fi

soffice="$(command -v soffice || command -v libreoffice || true)"
if [ -z "$soffice" ]; then
  echo "LibreOffice fehlt: libreoffice-writer-nogui wird installiert."
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y --no-install-recommends libreoffice-writer-nogui >/dev/null
  soffice="$(command -v soffice || command -v libreoffice)"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export KLW_BENCH_HOME="$work/home"
"$prog" make klasse30.klwkd 30
"$prog" make klasse100.klwkd 100
"$prog" make klasse300.klwkd 300

# The office's cards: school, name and dates, behaviour grades, eighteen subjects in two columns,
# a remark, absences, place and date, signatures, on one page each.
subjects=(Deutsch Mathematik Englisch Sachunterricht Religion Kunst Musik Sport Technik Hauswirtschaft Biologie
  Chemie Physik Erdkunde Geschichte Politik Französisch Werte\ und\ Normen)
mkdir -p cards pdf warm
for pupil in $(seq 1 30); do
  {
    echo "<html><head><meta charset=\"utf-8\"></head><body style=\"font-family: 'Liberation Sans'\">"
    echo "<p align=\"center\"><b>Grundschule am Park</b><br>Lindenweg 1, 30159 Hannover</p>"
    echo "<h1 align=\"center\">ZEUGNIS</h1>"
    echo "<p align=\"center\">für Vorname$pupil Nachname, geboren am 01.02.2012 in Hannover</p>"
    echo "<p align=\"center\">Klasse 4a     Schuljahr 2026/2027     Halbjahr 1.</p>"
    echo "<p>Arbeitsverhalten: B          Sozialverhalten: A</p><p><b>Leistungen in den Fächern</b></p>"
    echo "<table width=\"100%\" border=\"1\" cellspacing=\"0\">"
    for row in $(seq 0 8); do
      left=${subjects[$row]}
      right=${subjects[$((row + 9))]}
      echo "<tr><td>$left</td><td align=\"center\">$((1 + (row + pupil) % 5))</td>"
      echo "<td>$right</td><td align=\"center\">$((1 + (row + pupil + 2) % 5))</td></tr>"
    done
    echo "</table><p><b>Bemerkungen</b></p>"
    echo "<p>Schüler $pupil arbeitet im Unterricht aufmerksam mit, bringt eigene Ideen ein und hilft anderen gern."
    echo "Die schriftlichen Arbeiten sind sorgfältig und vollständig.</p>"
    echo "<p>Versäumte Tage: $((pupil % 7))     davon unentschuldigt: $((pupil % 2))</p>"
    echo "<p>Hannover, den 30.01.2027</p><p><br><br>_____________________          _____________________<br>"
    echo "Klassenlehrerin/Klassenlehrer          Schulleiterin/Schulleiter</p></body></html>"
  } >"cards/card$pupil.html"
done

profile="file://$work/profile"
office() {
  "$soffice" --headless "-env:UserInstallation=$profile" --infilter="HTML (StarWriter)" --convert-to pdf \
    --outdir "$1" "${@:2}" >/dev/null 2>&1
}
office warm cards/card1.html || true  # sets up the profile, not counted
"$prog" pdf klasse30.klwkd warm.pdf >/dev/null 2>&1  # ours alike: its settings, not counted

# Runs a command; prints its wall time and its processor time (user and system, with its children) in ms.
measure() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$@" >"$work/out" 2>/dev/null; } 2>&1 | tail -1)
  python3 -c 'import sys; r, u, s = map(float, sys.argv[1:]); print(round(r * 1000), round((u + s) * 1000))' $t
}
phases=() ours30=() ours100=() ours300=() office30=() cpu30=() cpu100=() cpu300=() cpuoffice=()
for run in $(seq 1 "$runs"); do
  # Alternating which side goes first, so that a change of load hits both alike.
  for side in $( [ $((run % 2)) -eq 1 ] && echo "ours office" || echo "office ours"); do
    if [ "$side" = ours ]; then
      read -r ours cpu < <(measure "$prog" pdf klasse30.klwkd klasse30.pdf)
      phases+=("$(grep -o 'start.*' "$work/out") wall $ours")
    else
      rm -f pdf/*.pdf
      read -r off offcpu < <(measure office pdf cards/*.html)
      written=$(find pdf -name '*.pdf' | wc -l)
      [ "$written" -eq 30 ] || { echo "LibreOffice hat nur $written von 30 PDF-Dateien geschrieben." >&2; exit 1; }
    fi
  done
  read -r mid midcpu < <(measure "$prog" pdf klasse100.klwkd klasse100.pdf)
  read -r big bigcpu < <(measure "$prog" pdf klasse300.klwkd klasse300.pdf)
  ours30+=("$ours") office30+=("$off") ours100+=("$mid") ours300+=("$big") cpu30+=("$cpu") cpuoffice+=("$offcpu")
  cpu100+=("$midcpu") cpu300+=("$bigcpu")
  echo "Lauf $run: 30 Zeugnisse ${ours} ms (Prozessor ${cpu} ms), LibreOffice ${off} ms (${offcpu} ms)," \
    "100 Zeugnisse ${mid} ms (${midcpu} ms), 300 Zeugnisse ${big} ms (${bigcpu} ms)"
done

python3 - "${ours30[*]}" "${office30[*]}" "${ours100[*]}" "${ours300[*]}" "${cpu30[*]}" "${cpuoffice[*]}" "${cpu100[*]}" \
  "${cpu300[*]}" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" "$(printf '%s\n' "${phases[@]}")" <<'PY'
import statistics, sys
ours, office, mid, big, cpu, cpuoffice, cpumid, cpubig = ([float(x) for x in a.split()] for a in sys.argv[1:9])
m = statistics.median
# "start 25 open 70 form 110 pdf 190 close 5 wall 420" per run of 30 cards
runs = [dict(zip(l.split()[::2], map(float, l.split()[1::2]))) for l in sys.argv[11].splitlines() if l.strip()]
def report(name, ours, office, mid, big):
    ratio = m(o / u for o, u in zip(office, ours))
    growth = m(h / u for h, u in zip(mid, ours))
    per_pupil = (m(big) - m(ours)) / 270
    print(f"{name}: 30 Zeugnisse {m(ours):.0f} ms, LibreOffice {m(office):.0f} ms, 100 Zeugnisse {m(mid):.0f} ms,"
          f" 300 Zeugnisse {m(big):.0f} ms")
    print(f"  Faktor (Median der Paare) {ratio:.1f}, Ziel mindestens 20: {'erreicht' if ratio >= 20 else 'verfehlt'}")
    print(f"  100 gegen 30 Zeugnisse {growth:.2f}, Ziel höchstens 2,5: {'erreicht' if growth <= 2.5 else 'verfehlt'}")
    print(f"  je weiteren Schüler {per_pupil:.1f} ms, Ziel höchstens 4 ms: {'erreicht' if per_pupil <= 4 else 'verfehlt'}")
print(f"{len(ours)} Läufe, {sys.argv[9]} Kerne, Last {sys.argv[10]}")
if runs and all("close" in r for r in runs):
    names = ["start", "open", "form", "pdf", "close"]
    outside = m(r["wall"] - sum(r[n] for n in names) for r in runs)
    print("30 Zeugnisse nach Phasen (Median, ms): " + ", ".join(f"{n} {m(r[n] for r in runs):.0f}" for n in names)
          + f", Prozess (Laden und Ende) {outside:.0f}")
report("Gesamtzeit", ours, office, mid, big)
report("Prozessorzeit", cpu, cpuoffice, cpumid, cpubig)
PY
