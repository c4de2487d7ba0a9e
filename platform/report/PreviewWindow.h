#pragma once
// The print preview window: a top bar with " Schließen" (also Esc), "Drucken", "PDF", the page
// navigation and the three zoom buttons at the right edge; the pages; a status bar whose text the
// caller sets. It opens maximised. The active page is framed navy when the report has one page and
// red otherwise. Printing runs the print dialog, "PDF" asks for the file through the prompt seam,
// writes it with the document information given and opens it with the desktop's viewer.
//
// A window made editable lets the user retouch the pages before printing: a click on a check box
// toggles it (a tagged group keeps at most one ticked), and a text opens the text dialog while the
// edit button is down or when it is clicked with Ctrl alone. The changes hold for this print only.

#include <QDialog>
#include <functional>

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
    // Close once printed. A written PDF keeps the preview open, so the same pages can still be printed.
    bool closeAfterPrint = false;
  };

  explicit PreviewWindow(QWidget* parent = nullptr);

  // Not owned. Shows the pages from the first one.
  void setReport(PreparedReport* report);
  PreparedReport* report() const;
  PreviewWidget* preview() const { return preview_; }
  void setOutputOptions(const OutputOptions& options) { options_ = options; }
  const OutputOptions& outputOptions() const { return options_; }
  // Called before printing and before writing a PDF file; false stops it (a password check, say).
  void setOutputGuard(std::function<bool()> guard) { outputGuard_ = std::move(guard); }
  void setEditable(bool editable);
  bool editable() const { return editable_; }
  void setStatusText(const QString& text);
  QString statusText() const;

  // The actions of the buttons. True when the report was printed or saved.
  bool print();
  bool savePdf();

 private:
  void pagesChanged();
  void currentPageChanged(int page);
  void objectClicked(int page, int object, Qt::KeyboardModifiers modifiers);
  void textEditToggled(bool down);

  PreviewWidget* preview_;
  QPushButton* btClose;
  QPushButton* btPrint;
  QPushButton* btPdf;
  QPushButton* btTextEdit;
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
  std::function<bool()> outputGuard_;
  bool editable_ = false;
};

}  // namespace report
