#include "platform/report/Output.h"
#include <QBuffer>
#include <fcntl.h>

#include <QAbstractButton>
#include <QComboBox>

#include <QDateTime>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>

#include "platform/report/PrintQueue.h"
#include "platform/sys/FileReplace.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Repainting.h"

namespace report {

namespace {

double ptToMm(double pt) { return pt * 25.4 / 72.0; }

QPen linePen(const Style& style) {
  QPen pen(style.frameColor, ptToMm(style.frameWidth));
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

void paintFrame(QPainter& p, const QRectF& r, const Style& style) {
  if (!style.frame || style.frameWidth <= 0 || !style.frameColor.isValid()) return;
  p.setPen(linePen(style));
  if (style.frame & Qt::LeftEdge) p.drawLine(r.topLeft(), r.bottomLeft());
  if (style.frame & Qt::TopEdge) p.drawLine(r.topLeft(), r.topRight());
  if (style.frame & Qt::RightEdge) p.drawLine(r.topRight(), r.bottomRight());
  if (style.frame & Qt::BottomEdge) p.drawLine(r.bottomLeft(), r.bottomRight());
}

void paintPicture(QPainter& p, const PreparedObject& o) {
  if (o.picture.isNull() || o.rect.isEmpty()) return;
  QRectF target = o.rect;
  if (o.keepAspect) {
    const QSizeF size = QSizeF(o.picture.size()).scaled(o.rect.size(), Qt::KeepAspectRatio);
    target.setSize(size);
    if (o.center) target.moveCenter(o.rect.center());
  }
  // A black-and-white picture (a scanned page, say) keeps hard edges; smoothed it would turn grey.
  const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth && o.picture.depth() != 1);
  p.drawImage(target, o.picture);
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void paintCheckBox(QPainter& p, const PreparedObject& o) {
  Style box = o.style;
  if (box.frameWidth <= 0) box.frameWidth = 0.5;
  p.setPen(linePen(box));
  p.setBrush(o.style.fill.isValid() ? QBrush(o.style.fill) : Qt::NoBrush);
  p.drawRect(o.rect);
  if (!o.checked) return;
  QPen cross(o.style.color, ptToMm(qMax(box.frameWidth, 1.0)));
  cross.setCapStyle(Qt::RoundCap);
  p.setPen(cross);
  const QRectF in = o.rect.adjusted(o.rect.width() / 5, o.rect.height() / 5, -o.rect.width() / 5, -o.rect.height() / 5);
  p.drawLine(in.topLeft(), in.bottomRight());
  p.drawLine(in.topRight(), in.bottomLeft());
}

// A page size as the print system takes it: a portrait size and the orientation.
QPageLayout layoutOf(const QSizeF& sizeMm) {
  const bool landscape = sizeMm.width() > sizeMm.height();
  const QPageSize size(landscape ? sizeMm.transposed() : sizeMm, QPageSize::Millimeter);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                     QPageLayout::Millimeter);
}

void paintScaled(QPainter& p, const PreparedPage& page, double dotsPerInch) {
  p.save();
  p.scale(dotsPerInch / 25.4, dotsPerInch / 25.4);
  paintPage(p, page);
  p.restore();
}

QByteArray pdfText(const QString& text) {
  QByteArray out = "<FEFF";
  for (const QChar c : text) out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
  return out + '>';
}

}  // namespace

void paintPage(QPainter& p, const PreparedPage& page) {
  p.save();
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  for (const PreparedObject& o : page.objects) {
    p.setBrush(Qt::NoBrush);
    switch (o.kind) {
      case ObjectKind::Text:
        if (o.style.fill.isValid()) p.fillRect(o.rect, o.style.fill);
        paintText(p, o.rect, o.runs, o.style);
        paintFrame(p, o.rect, o.style);
        break;
      case ObjectKind::Line:
        if (o.style.frameWidth > 0) {
          p.setPen(linePen(o.style));
          p.drawLine(o.rect.topLeft(), o.rect.bottomRight());
        }
        break;
      case ObjectKind::Shape:
        p.setPen(o.style.frameWidth > 0 ? linePen(o.style) : QPen(Qt::NoPen));
        p.setBrush(o.style.fill.isValid() ? QBrush(o.style.fill) : Qt::NoBrush);
        if (o.shape == ShapeKind::Ellipse)
          p.drawEllipse(o.rect);
        else
          p.drawRect(o.rect);
        break;
      case ObjectKind::Picture:
        paintPicture(p, o);
        paintFrame(p, o.rect, o.style);
        break;
      case ObjectKind::CheckBox:
        paintCheckBox(p, o);
        break;
    }
  }
  p.restore();
}

QImage renderPage(const PreparedPage& page, double dpi) {
  const QSize pixels(qRound(page.size.width() * dpi / 25.4), qRound(page.size.height() * dpi / 25.4));
  QImage image(pixels, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  paintScaled(p, page, dpi);
  return image;
}

namespace {

// The document information appended to a PDF as an incremental update.
bool appendPdfInfo(QByteArray& pdf, const PdfInfo& info) {
  const qsizetype start = pdf.lastIndexOf("startxref");
  const qsizetype trailer = pdf.lastIndexOf("trailer", start);
  if (!pdf.startsWith("%PDF-") || start < 0 || trailer < 0) return false;  // xref streams are not handled
  const QString dict = QString::fromLatin1(pdf.mid(trailer, start - trailer));
  const QString tail = QString::fromLatin1(pdf.mid(start + 9, 32));
  const auto match = [](const QString& text, const char* pattern) {
    return QRegularExpression(QLatin1String(pattern)).match(text);
  };
  const auto prev = match(tail, R"(^\s*(\d+))");
  const auto size = match(dict, R"(/Size\s+(\d+))");
  const auto root = match(dict, R"(/Root\s+(\d+\s+\d+\s+R))");
  const auto oldInfo = match(dict, R"(/Info\s+(\d+)\s+(\d+)\s+R)");
  const auto id = match(dict, R"(/ID\s*(\[[^\]]*\]))");
  if (!prev.hasMatch() || !size.hasMatch() || !root.hasMatch()) return false;

  // The information dictionary is written anew under its old number, or under a new one.
  const qint64 objects = size.captured(1).toLongLong();
  const qint64 number = oldInfo.hasMatch() ? oldInfo.captured(1).toLongLong() : objects;
  const QByteArray generation = oldInfo.hasMatch() ? oldInfo.captured(2).toLatin1() : QByteArray("0");
  QByteArray update = "\n";
  const qint64 objectPos = pdf.size() + update.size();
  update += QByteArray::number(number) + ' ' + generation + " obj\n<<\n";
  const std::pair<const char*, QString> entries[] = {{"Title", info.title},
                                                     {"Author", info.author},
                                                     {"Subject", info.subject},
                                                     {"Creator", info.creator},
                                                     {"Producer", info.producer}};
  for (const auto& [key, value] : entries)
    if (!value.isEmpty()) update += '/' + QByteArray(key) + ' ' + pdfText(value) + '\n';
  update +=
      "/CreationDate (D:" + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1() +
      "Z)\n>>\nendobj\n";
  const qint64 xrefPos = pdf.size() + update.size();
  update += "xref\n" + QByteArray::number(number) + " 1\n" + QByteArray::number(objectPos).rightJustified(10, '0') +
            ' ' + generation.rightJustified(5, '0') + " n \n";
  update += "trailer\n<<\n/Size " + QByteArray::number(qMax(objects, number + 1)) + "\n/Root " +
            root.captured(1).toLatin1() + "\n/Info " + QByteArray::number(number) + ' ' + generation + " R\n/Prev " +
            prev.captured(1).toLatin1() + '\n';
  if (id.hasMatch()) update += "/ID " + id.captured(1).toLatin1() + '\n';
  update += ">>\nstartxref\n" + QByteArray::number(xrefPos) + "\n%%EOF\n";
  pdf += update;
  return true;
}

// APdf into the file being built, never through a link a colleague put under its name meanwhile.
bool writeBytes(const QString& APending, const QByteArray& APdf) {
  QFile f;
  const int fd = ::open(QFile::encodeName(APending).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  return sys::adoptDescriptor(f, fd, QIODevice::WriteOnly) && f.write(APdf) == APdf.size() && f.flush();
}

}  // namespace

bool exportPdf(const PreparedReport& report, const QString& fileName, const PdfInfo& info, QString* error) {
  // Painted into memory: the disk is written only in the step below, under the wait box.
  QBuffer pdf;
  const auto paint = [&] {
    if (!pdf.open(QIODevice::WriteOnly)) return false;
    {
      QPdfWriter writer(&pdf);
      writer.setTitle(info.title);
      writer.setCreator(info.creator);
      writer.setPageLayout(layoutOf(report.page(0).size));
      QPainter p;
      if (!p.begin(&writer)) return false;
      for (int i = 0; i < report.pageCount(); ++i) {
        if (i > 0) {
          writer.setPageLayout(layoutOf(report.page(i).size));
          writer.newPage();
        }
        paintScaled(p, report.page(i), writer.resolution());
      }
      return p.end();
    }
  };
  // Built beside the target: a failed or killed run leaves an older file with that name as it was.
  bool ok = false;
  QString reason;
  if (report.pageCount() > 0) {
    ok = paint();
    // The file is made, checked and removed again on failure inside the step too: on a share each is a
    // round trip, and one that hangs shows the box.
    ui::runRepainting(pdfSavingText(), [&] {
      sys::PendingFile pending(fileName);
      ok = ok && pending.ok() && writePdfFile(pending.path(), pdf.data(), info);
      if (ok) ok = pending.commit();
      else pending.fail();  // asks the disk why while the file still takes its room
      reason = pending.error();
    });
  }
  if (ok) return true;
  if (error)
    *error = QStringLiteral("Die PDF-Datei \"%1\" konnte nicht geschrieben werden.").arg(fileName) +
             (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason);
  return false;
}

bool writePdfFile(const QString& APending, QByteArray APdf, const PdfInfo& AInfo) {
  return appendPdfInfo(APdf, AInfo) && writeBytes(APending, APdf);
}

QString pdfSavingText() { return QStringLiteral("PDF-Datei wird gespeichert ..."); }

bool setPdfInfo(const QString& fileName, const PdfInfo& info) {
  // Read without following a link; the update is written as a whole new file through the folder held,
  // never into the old one by its name (a colleague may have put another file of the user's there).
  QFile f;
  if (!sys::adoptDescriptor(f, ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC),
                            QIODevice::ReadOnly))
    return false;
  QByteArray pdf = f.readAll();
  f.close();
  return appendPdfInfo(pdf, info) && sys::writeFile(fileName, pdf);
}

namespace {

// Why the last file a printer was to print into was not written, for printFailedText.
struct FilePrintFailure {
  const QPrinter* printer = nullptr;
  QString reason;
};
FilePrintFailure& filePrintFailure() {
  static FilePrintFailure failure;
  return failure;
}

}  // namespace

bool printsToFile(const QPrinter& printer) {
  return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
}

FilePrintJob::FilePrintJob(const QPrinter& printer) : printer_(printer) {
  filePrintFailure() = {&printer, {}};
  // Made and checked away from the window: on a share that hangs the wait box comes.
  ui::runRepainting(pdfSavingText(), [this] { file_ = std::make_unique<sys::PendingFile>(printer_.outputFileName()); });
  if (!file_->ok()) return;
  bytes_.open(QIODevice::WriteOnly);
  writer_ = std::make_unique<QPdfWriter>(&bytes_);
  writer_->setResolution(printer.resolution());
  writer_->setTitle(printer.docName());
  writer_->setCreator(printer.creator());
}

FilePrintJob::~FilePrintJob() = default;

bool FilePrintJob::ok() const { return writer_ != nullptr; }

QPagedPaintDevice& FilePrintJob::device() { return *writer_; }

bool FilePrintJob::finish(bool APainted) {
  bool ok = APainted && writer_;
  writer_.reset();
  QString reason;
  ui::runRepainting(pdfSavingText(), [&] {
    PdfInfo info;
    info.title = printer_.docName();
    info.creator = printer_.creator();
    ok = ok && writePdfFile(file_->path(), bytes_.data(), info);
    if (ok) ok = file_->commit();
    else file_->fail();  // asks the disk why while the file still takes its room
    reason = file_->error();
    file_.reset();
  });
  filePrintFailure() = {&printer_, ok ? QString() : reason};
  return ok;
}


QString printFailedText(const QPrinter& printer) {
  if (const QString failure = jobFailure(printer); !failure.isEmpty()) return failure;
  const QString refusal = printerRefusal(printer);
  if (!refusal.isEmpty()) return refusal;
  if (printsToFile(printer)) {
    const FilePrintFailure& failure = filePrintFailure();
    return QStringLiteral("Die Druckausgabe in die Datei \"%1\" konnte nicht geschrieben werden.")
               .arg(printer.outputFileName()) +
           (failure.printer == &printer && !failure.reason.isEmpty() ? QLatin1Char(' ') + failure.reason : QString());
  }
  if (!printer.printerName().isEmpty())
    return QStringLiteral("Auf dem Drucker \"%1\" konnte nicht gedruckt werden: Der Drucker nimmt keine "
                          "Aufträge an oder das Drucksystem läuft nicht.")
        .arg(printer.printerName());
  return QStringLiteral("Es konnte nicht gedruckt werden, weil kein Drucker eingerichtet ist oder das "
                        "Drucksystem nicht läuft.");
}

bool printPages(const PreparedReport& report, QPrinter& printer) {
  int from = 1, to = report.pageCount();
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    from = qMax(from, printer.fromPage());
    to = qMin(to, printer.toPage() > 0 ? printer.toPage() : to);
  }
  if (from > to) return false;
  printer.setFullPage(true);
  // The form's paper, also where a queue's margins make Qt refuse the layout (it then keeps the queue's
  // own paper): the job asks for the form's, and a queue without that paper is told before printing.
  const QPageLayout first = layoutOf(report.page(from - 1).size);
  if (!printer.setPageLayout(first)) printer.setPageSize(first.pageSize());
  if (!printerRefusal(printer).isEmpty() || !paperRefusal(printer, first.pageSize()).isEmpty()) return false;
  // A queue gets the job from the program itself, every wait bounded; a file is built in its folder held.
  std::unique_ptr<QueueJob> job = printsOnQueue(printer) ? std::make_unique<QueueJob>(printer) : nullptr;
  std::unique_ptr<FilePrintJob> file = !job && printsToFile(printer) ? std::make_unique<FilePrintJob>(printer) : nullptr;
  if (file && !file->ok()) return file->finish(false);
  QPagedPaintDevice& device = job ? job->device() : file ? file->device() : static_cast<QPagedPaintDevice&>(printer);
  if ((job || file) && !device.setPageLayout(first)) return file && file->finish(false);
  QPainter p;
  if (!p.begin(&device)) return file && file->finish(false);
  for (int i = from; i <= to; ++i) {
    if (i > from) {
      if (!device.setPageLayout(layoutOf(report.page(i - 1).size)) && job) {
        p.end();
        return false;
      }
      if (!device.newPage()) {
        p.end();
        return false;
      }
    }
    paintScaled(p, report.page(i - 1), device.logicalDpiX());
  }
  const bool painted = p.end();
  if (file) return file->finish(painted);
  return painted && (!job || job->send());
}

namespace {

// Qt's print dialog sets the chosen printer up when it is accepted, when another printer is chosen and
// when "Eigenschaften" is pressed, asking the print system on the window's thread without a bound (a
// minute for every question). The print system is asked the same first, bounded: when it does not
// answer, the dialog closes and says so.
class PrintDialog : public QPrintDialog {
 public:
  PrintDialog(QPrinter* printer, QWidget* parent, const QStringList& queues)
      : QPrintDialog(printer, parent), m_queues(queues) {
    m_printers = findChild<QComboBox*>(QStringLiteral("printers"));
    QWidget* widget = m_printers ? m_printers->parentWidget() : nullptr;
    while (widget && widget != this && widget->metaObject()->indexOfSlot("_q_printerChanged(int)") < 0)
      widget = widget->parentWidget();
    if (!m_printers || !widget || widget == this) return;
    if (disconnect(m_printers, SIGNAL(currentIndexChanged(int)), widget, SLOT(_q_printerChanged(int))))
      connect(m_printers, &QComboBox::currentIndexChanged, this, [this, widget](int index) {
        if (answers()) QMetaObject::invokeMethod(widget, "_q_printerChanged", Qt::DirectConnection, Q_ARG(int, index));
      });
    auto* properties = findChild<QAbstractButton*>(QStringLiteral("properties"));
    if (properties && disconnect(properties, SIGNAL(clicked()), widget, SLOT(_q_btnPropertiesClicked())))
      connect(properties, &QAbstractButton::clicked, this, [this, widget] {
        if (answers()) QMetaObject::invokeMethod(widget, "_q_btnPropertiesClicked", Qt::DirectConnection);
      });
  }

  bool silent() const { return m_silent; }

  void accept() override {
    if (answers()) QPrintDialog::accept();
  }

 private:
  // Whether the print system answers for the printer chosen (a file needs none); closes the dialog
  // when it does not.
  bool answers() {
    const QString chosen = m_printers ? m_printers->currentText() : printer()->printerName();
    if (m_silent) return false;
    if (!m_queues.contains(chosen) || askAsQtWill(chosen) != PrintSystemAnswer::Silent) return true;
    m_silent = true;
    QDialog::reject();
    return false;
  }

  QStringList m_queues;
  QComboBox* m_printers = nullptr;
  bool m_silent = false;
};

}  // namespace

bool runPrintDialog(QPrinter& printer, int pages, QWidget* parent) {
  // The dialog sets up the printer and lists the printers as soon as it is made: asked first, bounded.
  QStringList queues;
  if (askAsQtWill(printsOnQueue(printer) ? printer.printerName() : QString(), &queues) == PrintSystemAnswer::Silent) {
    ui::showWarning(printSystemSilentText());
    return false;
  }
  PrintDialog dialog(&printer, parent, queues);
  dialog.setObjectName(QStringLiteral("PrintDialog"));
  dialog.setMinMax(1, qMax(1, pages));
  // Without a printer the dialog offers only a file: say why.
  if (queues.isEmpty())
    dialog.setWindowTitle(QStringLiteral("Drucken – Kein Drucker erreichbar, nur die Ausgabe in eine PDF-Datei ist möglich"));
  const bool accepted = ui::prompter().runModal(dialog) == QDialog::Accepted;
  if (dialog.silent()) ui::showWarning(printSystemSilentText());
  return accepted && !dialog.silent();
}

bool printWithDialog(const PreparedReport& report, const QString& documentName, QWidget* parent) {
  if (report.pageCount() == 0 || !printSystemReady()) return false;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(documentName);
  printer.setFullPage(true);
  printer.setPageLayout(layoutOf(report.page(0).size));
  if (!runPrintDialog(printer, report.pageCount(), parent)) return false;
  if (!printPages(report, printer)) {
    ui::showWarning(printFailedText(printer));
    return false;
  }
  const QString held = printerHeldText(printer);
  if (!held.isEmpty()) ui::showWarning(held);
  return true;
}

}  // namespace report
