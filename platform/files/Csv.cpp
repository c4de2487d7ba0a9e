#include "platform/files/Csv.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

#include "platform/files/Codepages.h"
#include "platform/files/ReadLimits.h"

namespace files {

QString decodeText(const QByteArray& ABytes, TextEncoding* AEncoding) {
  auto told = [AEncoding](TextEncoding e) {
    if (AEncoding) *AEncoding = e;
  };
  if (ABytes.startsWith("\xEF\xBB\xBF")) {
    told(TextEncoding::Utf8Bom);
    return QString::fromUtf8(ABytes.constData() + 3, ABytes.size() - 3);
  }
  if (ABytes.startsWith("\xFF\xFE") || ABytes.startsWith("\xFE\xFF")) {
    told(TextEncoding::Utf16);
    QStringDecoder d(QStringDecoder::Utf16, QStringDecoder::Flag::ConvertInitialBom);
    QString s = d.decode(ABytes);
    if (s.startsWith(QChar(0xFEFF))) s.remove(0, 1);
    return s;
  }
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString s = utf8.decode(ABytes);
  if (!utf8.hasError()) {
    told(TextEncoding::Utf8);
    return s;
  }
  told(TextEncoding::Cp1252);
  return fromCp1252(ABytes);
}

QString unclosedQuoteText(qsizetype ALine) {
  return QStringLiteral("Ein Feld, das in Zeile %1 mit einem Anführungszeichen beginnt, wird nicht wieder "
                        "geschlossen.")
      .arg(ALine);
}

QString forEachCsvRecord(const QString& AText, const QString& ASeparators,
                         const std::function<bool(const QStringList&)>& AVisit) {
  return forEachCsvRecord(AText, ASeparators, [&AVisit](const QStringList& ARecord, qsizetype) { return AVisit(ARecord); });
}

QString forEachCsvRecord(const QString& AText, const QString& ASeparators,
                         const std::function<bool(const QStringList&, qsizetype)>& AVisit) {
  if (AText.isEmpty()) return {};
  QStringList record;
  QString field;
  bool quoted = false;     // inside a quoted field
  bool fieldStart = true;  // the current field holds at most blanks, nothing quoted
  qsizetype line = 1;      // of the text, for the reason of a refusal
  qsizetype quoteLine = 0;  // where the open quoted field began
  qsizetype recordLine = 1;  // where the current record began
  const qsizetype n = AText.size();
  for (qsizetype i = 0; i < n; ++i) {
    // A line of separators or one endless field would otherwise be kept whole.
    if (field.size() > kMaxFieldLength) return fieldTooLongText();
    if (record.size() >= kMaxFieldsPerRecord) return tooManyFieldsText();
    const QChar c = AText.at(i);
    if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && (i + 1 >= n || AText.at(i + 1) != QLatin1Char('\n'))))
      ++line;
    if (quoted) {
      if (c == QLatin1Char('"')) {
        if (i + 1 < n && AText.at(i + 1) == QLatin1Char('"')) {
          field += c;
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    if (c == QLatin1Char('"') && fieldStart) {
      field.clear();  // blanks before the opening quote
      quoted = true;
      quoteLine = line;
      fieldStart = false;
    } else if (ASeparators.contains(c)) {
      record << field;
      field.clear();
      fieldStart = true;
    } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      if (c == QLatin1Char('\r') && i + 1 < n && AText.at(i + 1) == QLatin1Char('\n')) {
        ++i;
        ++line;
      }
      record << field;
      if (!AVisit(record, recordLine)) return {};
      recordLine = line;
      record.clear();
      field.clear();
      fieldStart = true;
    } else {
      fieldStart = fieldStart && c == QLatin1Char(' ');
      field += c;
    }
  }
  // The last line needs no line end.
  if (field.size() > kMaxFieldLength) return fieldTooLongText();
  // Whatever followed such a quote would be one field: the records after it are not to be guessed.
  if (quoted) return unclosedQuoteText(quoteLine);
  if (!record.isEmpty() || !field.isEmpty() || quoted || !fieldStart) {
    record << field;
    AVisit(record, recordLine);
  }
  return {};
}

QList<QStringList> parseCsv(const QString& AText, const QString& ASeparators) {
  QList<QStringList> records;
  forEachCsvRecord(AText, ASeparators, [&records](const QStringList& ARecord) {
    records << ARecord;
    return true;
  });
  return records;
}

bool readTextFile(const QString& APath, QString& AText, QString* AError, qint64 AMaxBytes) {
  AText.clear();
  QFile f(APath);
  if (!f.open(QIODevice::ReadOnly)) {
    if (AError) *AError = QStringLiteral("Die Datei kann nicht gelesen werden.");
    return false;
  }
  if (f.size() > AMaxBytes) {
    if (AError) *AError = QStringLiteral("Die Datei ist zu groß für eine Tabelle.");
    return false;
  }
  AText = decodeText(readAtMost(f, AMaxBytes));
  return true;
}

bool readCsvFile(const QString& APath, QList<QStringList>& ARecords, QString* AError, const QString& ASeparators,
                 qint64 AMaxBytes) {
  ARecords.clear();
  QString text;
  if (!readTextFile(APath, text, AError, AMaxBytes)) return false;
  const QString problem = forEachCsvRecord(text, ASeparators, [&ARecords](const QStringList& ARecord) {
    ARecords << ARecord;
    return true;
  });
  if (problem.isEmpty()) return true;
  ARecords.clear();
  if (AError) *AError = problem;
  return false;
}

QString csvField(const QString& AValue, QChar ASeparator) {
  // A comma or tab is quoted too: a spreadsheet opening the file splits at each of them unless told
  // otherwise, and the values after it would shift into the next columns.
  const bool quote = AValue.contains(ASeparator) || AValue.contains(QLatin1Char('"')) ||
                     AValue.contains(QLatin1Char(',')) || AValue.contains(QLatin1Char('\t')) ||
                     AValue.contains(QLatin1Char('\r')) || AValue.contains(QLatin1Char('\n')) ||
                     (!AValue.isEmpty() && (AValue.front().isSpace() || AValue.back().isSpace()));
  if (!quote) return AValue;
  QString inner = AValue;
  inner.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

bool csvReadsAsNumber(const QString& AValue) {
  // Whatever begins like a number, a sign or a formula: the spreadsheet's guess goes further than any
  // rule here could follow (dates, fractions, exponents, thousands, currencies).
  return !AValue.isEmpty() && (AValue.front().isDigit() || QStringLiteral("+-=.,").contains(AValue.front()));
}

namespace {

// A text a spreadsheet takes for a formula, quoted or not: "=" first, or "+", "-" or "@" before something
// that is no number ("=HYPERLINK(…)", "@SUM(…)", "-2+3"), also behind the apostrophes of the escaped form,
// so that a text that begins with those reads back as written. Signs alone ("-", "++") are no formula,
// nor is a sign before digits, blanks and decimal marks ("+49 371 5551234", "-5"): a spreadsheet computes
// nothing there, and an apostrophe would show in every program reading the file.
bool formelAnfang(const QString& AValue) {
  const qsizetype apostrophe = std::find_if(AValue.cbegin(), AValue.cend(), [](QChar c) { return c != QLatin1Char('\''); }) -
                               AValue.cbegin();
  if (apostrophe >= AValue.size() || !QStringLiteral("=+-@").contains(AValue.at(apostrophe))) return false;
  if (apostrophe > 0 || AValue.front() == QLatin1Char('=')) return true;
  if (std::all_of(AValue.cbegin(), AValue.cend(), [](QChar c) { return c == QLatin1Char('+') || c == QLatin1Char('-'); }))
    return false;
  const QStringView rest = QStringView(AValue).mid(1);
  const bool zahl = !rest.isEmpty() && rest.front().isDigit() && std::all_of(rest.cbegin(), rest.cend(), [](QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ') || c == QLatin1Char('.') ||
           c == QLatin1Char(',');
  });
  return !zahl;
}

}  // namespace

QString csvTextField(const QString& AValue, QChar ASeparator) {
  if (!csvReadsAsNumber(AValue) && !formelAnfang(AValue)) return csvField(AValue, ASeparator);
  // A leading apostrophe makes a spreadsheet show the rest as text; csvTextValue takes it off again.
  const QString wert = formelAnfang(AValue) ? QLatin1Char('\'') + AValue : AValue;
  return QLatin1Char('"') + QString(wert).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString csvTextValue(const QString& AField) {
  return AField.startsWith(QLatin1Char('\'')) && formelAnfang(AField) ? AField.mid(1) : AField;
}

QString csvLine(const QStringList& AFields, QChar ASeparator) {
  QStringList out;
  out.reserve(AFields.size());
  for (const QString& f : AFields) out << csvField(f, ASeparator);
  return out.join(ASeparator) + QStringLiteral("\r\n");
}

QByteArray encodeText(const QString& AText, TextEncoding* AEncoding) {
  const QByteArray ansi = toCp1252(AText);
  if (fromCp1252(ansi) == AText) {
    if (AEncoding) *AEncoding = TextEncoding::Cp1252;
    return ansi;
  }
  if (AEncoding) *AEncoding = TextEncoding::Utf8Bom;
  return QByteArray("\xEF\xBB\xBF") + AText.toUtf8();
}

}  // namespace files
