#pragma once

#include <functional>
#include <vector>

#include <QPrinter>
#include <QString>

namespace test {

// Jobs that cannot start without a print system: a printer the machine does not know (Qt then keeps no
// printer name at all), and an output file in a folder that does not exist; with the sentence each gets.
struct PrintFailure {
  const char* name;
  std::function<void(QPrinter&)> setUp;
  QString text;
};

inline std::vector<PrintFailure> printFailures(const QString& AMissingFile) {
  return {
      {"no print system", [](QPrinter& p) { p.setPrinterName(QStringLiteral("KLW-Drucker-gibt-es-nicht")); },
       QStringLiteral("Es konnte nicht gedruckt werden, weil kein Drucker eingerichtet ist oder das Drucksystem "
                      "nicht läuft.")},
      {"folder missing",
       [AMissingFile](QPrinter& p) {
         p.setOutputFormat(QPrinter::PdfFormat);
         p.setOutputFileName(AMissingFile);
       },
       QStringLiteral("Die Druckausgabe in die Datei \"%1\" konnte nicht geschrieben werden.").arg(AMissingFile)},
  };
}

}  // namespace test
