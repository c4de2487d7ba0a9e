#pragma once
// The print preview window: a top bar with " Schließen" (also Esc), "Drucken", "PDF", the page
// navigation and the three zoom buttons at the right edge; the pages; a status bar whose text the
// caller sets. It opens maximised. The active page is framed navy when the report has one page and
// red otherwise. Printing runs the print dialog, "PDF" asks for the file through the prompt seam,
// writes it with the document information given and opens it with the desktop's viewer.

#include <QDialog>

#include "platform/report/Output.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QToolButton;

namespace report {

class PreparedReport;
class PreviewWidget;

class PreviewWindow : public QDialog {
  Q_OBJECT

 public:
  struct OutputOptions {
    QString pdfFileName = QStringLiteral("Bericht.pdf");  // proposed in the save dialog
    PdfInfo pdfInfo;
    bool openPdf = true;            // hand the written file to the desktop
    bool closeAfterOutput = false;  // close once printed or saved
  };

  explicit PreviewWindow(QWidget* parent = nullptr);

  // Not owned. Shows the pages from the first one.
  void setReport(PreparedReport* report);
  PreparedReport* report() const;
  PreviewWidget* preview() const { return preview_; }
  void setOutputOptions(const OutputOptions& options) { options_ = options; }
  const OutputOptions& outputOptions() const { return options_; }
  void setStatusText(const QString& text);
  QString statusText() const;

  // The actions of the buttons. True when the report was printed or saved.
  bool print();
  bool savePdf();

 private:
  void pagesChanged();
  void currentPageChanged(int page);

  PreviewWidget* preview_;
  QPushButton* btClose;
  QPushButton* btPrint;
  QPushButton* btPdf;
  QToolButton* btFirst;
  QToolButton* btPrior;
  QSpinBox* sePage;
  QLabel* lbPages;
  QToolButton* btNext;
  QToolButton* btLast;
  QPushButton* btZoom100;
  QPushButton* btZoomWidth;
  QPushButton* btZoomPage;
  QStatusBar* sbStatus;
  QLabel* lbStatus;
  OutputOptions options_;
};

}  // namespace report
