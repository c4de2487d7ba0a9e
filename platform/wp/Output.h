#pragma once
// Paper and PDF output of word-processor documents: several documents go into one print job or one
// PDF file, each starting on a new page at its own page size. Works headless.

#include <QImage>
#include <QList>
#include <QString>

class QPrinter;
class QWidget;

namespace wp {

class Document;

struct PdfInfo {
  QString title;
  QString creator;
  QString producer;
};

// Writes every page of the documents into one PDF file (fonts embedded). False with a German message
// when the file cannot be written.
bool writePdf(const QList<const Document*>& docs, const QString& fileName, const PdfInfo& info, QString* error = nullptr);

// Prints every page of the documents in one job on the printer as it is set up (no dialog).
bool printDocuments(const QList<const Document*>& docs, QPrinter& printer);
// Shows the print dialog through the prompt seam and prints when it is accepted; false when cancelled.
bool printWithDialog(const QList<const Document*>& docs, const QString& jobName, QWidget* parent = nullptr);

// One page on white paper at dpi dots per inch (previews, thumbnails, tests).
QImage renderPage(const Document& doc, int index, double dpi);

}  // namespace wp
