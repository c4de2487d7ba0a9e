#pragma once
// A Windows INI file read the way Windows reads it: sections "[Name]" and lines "Key=Value", section
// and key names compared without regard to case, blanks around names and values dropped, a value in
// double quotes taken without them, lines starting with ";" ignored. The first occurrence of a section
// or key counts. The bytes are Windows-1252 (the code page such files were written in) unless they
// start with a UTF-8 byte-order mark.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace sys {

// Windows-1252 bytes as text: 0x80-0x9F carry the euro sign, typographic quotes and a few letters
// (Š, Œ, Ž ...); the five bytes that code page leaves undefined, and everything else, map as Latin-1.
QString decodeWindows1252(const QByteArray& bytes);

class IniFile {
 public:
  IniFile() = default;
  // Reads the file; false (and nothing loaded) when it cannot be read.
  bool load(const QString& fileName);
  // Takes text that is already decoded.
  void setText(const QString& text);

  bool hasSection(const QString& section) const;
  // The section's lines "key=value" in file order; empty when there is no such section.
  QStringList sectionLines(const QString& section) const;

  QString readString(const QString& section, const QString& key, const QString& def = {}) const;
  // A whole decimal number; def when the key is missing or holds no number.
  int readInteger(const QString& section, const QString& key, int def) const;
  // A German short date ("dd.mm.yyyy"); def when the key is missing or holds no date.
  QDate readDate(const QString& section, const QString& key, const QDate& def = {}) const;

 private:
  struct Section {
    QString name;
    QList<QPair<QString, QString>> entries;
    QStringList lines;
  };
  const Section* find(const QString& section) const;
  bool value(const QString& section, const QString& key, QString& out) const;

  QList<Section> sections_;
};

}  // namespace sys
