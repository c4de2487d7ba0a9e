/*
 * Decodes an INI file's bytes, splits the text into sections holding both raw lines and parsed
 * key/value pairs, and answers every lookup by a linear case-insensitive search that stops at the
 * first match; load chooses the decoding and passes the text to setText, which rebuilds
 * everything.
 */
#include "platform/sys/IniFile.h"

#include <QFile>
#include <QRegularExpression>

namespace sys {

QString decodeWindows1252(const QByteArray& bytes) {
  // 0x80 to 0x9F; 0 where the code page defines nothing (those bytes stay C1 controls, as Windows maps them).
  static constexpr char16_t k80to9F[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // Every byte becomes exactly one UTF-16 unit, so the output is sized up front and filled through
  // a pointer.
  QString out(bytes.size(), Qt::Uninitialized);
  QChar* p = out.data();
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // A table slot of 0 falls through to the byte's own value, as does any byte outside 0x80 to
    // 0x9F, e.g. 0xE4 becomes U+00E4.
    const char16_t mapped = b >= 0x80 && b <= 0x9F ? k80to9F[b - 0x80] : 0;
    *p++ = QChar(mapped ? mapped : char16_t(b));
  }
  return out;
}

bool IniFile::load(const QString& fileName) {
  // Cleared before opening, so a file that cannot be read leaves the object empty rather than
  // holding the previous content.
  sections_.clear();
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF"))
    setText(QString::fromUtf8(bytes.mid(3)));
  else
    setText(decodeWindows1252(bytes));
  return true;
}

void IniFile::setText(const QString& text) {
  sections_.clear();
  Section* current = nullptr;
  const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      const qsizetype end = line.indexOf(QLatin1Char(']'));
      // With a closing bracket the name lies between the brackets, e.g. "[Noten]" has end 6 and
      // gives mid(1, 5) = "Noten"; without one, everything after "[" is taken.
      const QString name = line.mid(1, end < 0 ? -1 : end - 1).trimmed();
      sections_.append(Section{name, {}, {}});
      // Taken after the append and renewed with each new section, so a later reallocation of
      // sections_ never leaves it pointing at a moved element.
      current = &sections_.last();
      continue;
    }
    if (!current) continue;  // lines before the first section belong to none
    current->lines << line;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    QString value = line.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
      value = value.mid(1, value.size() - 2);
    current->entries.append({line.left(eq).trimmed(), value});
  }
}

const IniFile::Section* IniFile::find(const QString& section) const {
  for (const Section& s : sections_)
    if (s.name.compare(section, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

bool IniFile::hasSection(const QString& section) const { return find(section) != nullptr; }

QStringList IniFile::sectionLines(const QString& section) const {
  const Section* s = find(section);
  return s ? s->lines : QStringList();
}

bool IniFile::value(const QString& section, const QString& key, QString& out) const {
  const Section* s = find(section);
  if (!s) return false;
  for (const auto& [k, v] : s->entries) {
    if (k.compare(key, Qt::CaseInsensitive) == 0) {
      out = v;
      return true;
    }
  }
  return false;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
  QString v;
  return value(section, key, v) ? v : def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
  QString v;
  if (!value(section, key, v)) return def;
  bool ok = false;
  const int n = v.toInt(&ok, 10);
  return ok ? n : def;
}

QDate IniFile::readDate(const QString& section, const QString& key, const QDate& def) const {
  QString v;
  if (!value(section, key, v)) return def;
  static const QRegularExpression re(QStringLiteral(R"(^([0-9]{1,2})\.([0-9]{1,2})\.([0-9]{4})$)"));
  const QRegularExpressionMatch m = re.match(v);
  if (!m.hasMatch()) return def;
  // Captures are day, month, year; "31.02.2024" matches the pattern but makes an invalid QDate and
  // so yields def.
  const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
  return d.isValid() ? d : def;
}

}  // namespace sys
