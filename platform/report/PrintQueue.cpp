#include "platform/report/PrintQueue.h"

#include <cups/cups.h>

#include <QPrinter>

namespace report {

namespace {

bool printsOnQueue(const QPrinter& printer) {
  return printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty();
}

}  // namespace

QueueState queueState(const QString& printerName) {
  QueueState state;
  if (printerName.isEmpty()) return state;
  const qsizetype slash = printerName.indexOf(QLatin1Char('/'));
  const QByteArray name = printerName.left(slash).toUtf8();
  const QByteArray instance = slash < 0 ? QByteArray() : printerName.mid(slash + 1).toUtf8();
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(),
                                       instance.isEmpty() ? nullptr : instance.constData());
  if (!dest) return state;
  state.known = true;
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  state.accepting = !accepting || qstrcmp(accepting, "false") != 0;
  const char* ippState = cupsGetOption("printer-state", dest->num_options, dest->options);
  state.stopped = ippState && qstrcmp(ippState, "5") == 0;  // IPP: 3 idle, 4 processing, 5 stopped
  cupsFreeDests(1, dest);
  return state;
}

QString printerRefusal(const QPrinter& printer) {
  if (!printsOnQueue(printer)) return {};
  const QueueState state = queueState(printer.printerName());
  if (!state.known || state.accepting) return {};
  return QStringLiteral("Auf dem Drucker \"%1\" konnte nicht gedruckt werden: Das Drucksystem nimmt für diesen "
                        "Drucker zurzeit keine Aufträge an (gesperrt). Es wurde nichts gedruckt.")
      .arg(printer.printerName());
}

QString printerHeldText(const QPrinter& printer) {
  if (!printsOnQueue(printer)) return {};
  const QueueState state = queueState(printer.printerName());
  if (!state.known || !state.stopped) return {};
  return QStringLiteral("Der Druckauftrag wartet im Drucksystem: Der Drucker \"%1\" ist angehalten. Gedruckt "
                        "wird erst, wenn er dort wieder freigegeben wird.")
      .arg(printer.printerName());
}

}  // namespace report
