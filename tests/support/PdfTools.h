#pragma once
// What poppler's command-line tools read from a PDF file: its text (laid out as on the page), its
// document information and its fonts.
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace test {

// Standard output of a program; empty when it failed.
inline QString toolOutput(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of every page, pages separated by form feeds.
inline QString pdfText(const QString& path) { return toolOutput("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"}); }

// One entry of pdfinfo ("Pages", "Title", "Author", "Creator", "Producer", ...); empty when missing.
inline QString pdfInfo(const QString& path, const QString& key) {
  const QString info = toolOutput("pdfinfo", {"-enc", "UTF-8", path});
  const auto m =
      QRegularExpression("^" + QRegularExpression::escape(key) + ":\\s*(.*)$", QRegularExpression::MultilineOption)
          .match(info);
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// Every word's box in points as pdftotext -bbox finds it (a word found twice: its last box).
inline QMap<QString, QRectF> pdfWordBoxes(const QString& path) {
  static const QRegularExpression word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  QMap<QString, QRectF> out;
  const QString html = toolOutput("pdftotext", {"-bbox", "-enc", "UTF-8", path, "-"});
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    out.insert(m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                     QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
  }
  return out;
}

// A page of a PDF (first is 1) rendered by pdftoppm at dpi dots per inch; null when that failed.
inline QImage pdfPageImage(const QString& path, int page, int dpi) {
  const QString base = path + QStringLiteral(".page");
  const QString n = QString::number(page);
  QFile::remove(base + QStringLiteral(".png"));
  toolOutput("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", n, "-l", n, "-singlefile", path, base});
  return QImage(base + QStringLiteral(".png"));
}

inline int pdfPages(const QString& path) { return pdfInfo(path, "Pages").toInt(); }

// The lines of pdffonts below its header.
inline QStringList pdfFonts(const QString& path) {
  QStringList lines = toolOutput("pdffonts", {path}).split('\n', Qt::SkipEmptyParts);
  return lines.mid(2);
}

}  // namespace test
