#pragma once
// A hand-written reader of the flat XML parts of a workbook (shared strings, a sheet's columns, rows and
// cells), with the calls of QXmlStreamReader that the workbook reader uses. It reads well-formed UTF-8
// as QXmlStreamReader reads it, at a fraction of its cost per element: names and attribute values are
// taken from the bytes, texts built only when asked for. It reads only what such parts hold (elements,
// attributes, texts, entity and character references, CDATA, comments, processing instructions, namespace
// prefixes), names by QXmlStreamReader's rules. At a fault (the part is no well-formed XML, and
// QXmlStreamReader refuses it too) it stops with faulty(); at what it does not read (another encoding,
// names Qt takes unevenly) with unknown() alone, and the caller reads the part with QXmlStreamReader.

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <vector>

namespace files {

class XmlScanner {
 public:
  // The whole part: the XML declaration, one root element and what may stand around it.
  explicit XmlScanner(const QByteArray& AData);
  // The content of one element (ABegin to AEnd) that a scanner of the whole part has read without
  // fault before: its prefixes are not checked again; the scan ends at AEnd.
  XmlScanner(const QByteArray& AData, qsizetype ABegin, qsizetype AEnd);

  // Whether the part declares a document type. The parts of a workbook package may not (a DTD is
  // also the way to entity expansion): such a part is refused, not read. QXmlStreamReader takes one
  // within the root and after it too, and expands its entities there: every "<!DOCTYPE" outside
  // comments, CDATA sections and processing instructions counts, in the bytes as they stand.
  static bool declaresDocumentType(const QByteArray& AData);

  enum Token { NoToken, StartElement, EndElement, EndDocument };
  // The next start or end tag; texts, comments and processing instructions between them are checked
  // and passed over (the workbook reader takes texts only through readElementText()).
  Token readNext();
  bool atEnd() const { return token_ == EndDocument || unknown_; }
  bool isStartElement() const { return token_ == StartElement; }
  bool isEndElement() const { return token_ == EndElement; }
  bool hasError() const { return unknown_; }
  // The scan met what it does not read, or a fault: nothing it gave counts.
  bool unknown() const { return unknown_; }
  // The scan stopped at a fault: QXmlStreamReader stops with an error in this part too (a child
  // element in readElementText() counts, as it does for QXmlStreamReader). Not read again.
  bool faulty() const { return faulty_; }
  // Why the scan stopped at a shape no spreadsheet program writes (the part is refused, not read
  // again): nesting deeper than 256 elements, more than 64 attributes on an element, more than 64
  // namespace prefixes declared at once; a document type (see declaresDocumentType()) anywhere. None
  // at any other stop.
  enum Refusal { None, TooDeep, TooManyAttributes, TooManyPrefixes, DocumentType };
  Refusal refusal() const { return refusal_; }
  // The local name of the current element (without its prefix): its UTF-8 bytes, which equal a
  // QLatin1StringView of an ASCII name only.
  QLatin1StringView name() const { return QLatin1StringView(name_ + localFrom_, nameLength_ - localFrom_); }

  // The attributes of the current start element, as QXmlStreamReader::attributes() gives them.
  const XmlScanner& attributes() const { return *this; }
  // The value of the attribute of that qualified name, null when there is none. Valid up to the next
  // readNext().
  QStringView value(QLatin1StringView AQualifiedName) const;
  QStringView value(QStringView AQualifiedName) const;

  // At a start element: its text up to its end, which becomes the current token. A child element
  // makes the scan unknown() (QXmlStreamReader then stops with an error).
  QString readElementText();
  // As readElementText(), without building the text: where its content lies in the part, at most how
  // many UTF-16 characters it becomes, and whether its bytes are the text as they stand (UTF-8 without
  // references, CDATA, comments or line ends to normalise).
  struct Span {
    qsizetype begin = 0;
    qsizetype length = 0;
    qsizetype maxCharacters = 0;
    bool plain = true;
  };
  Span skipElementText();
  // UTF-8 bytes of a text as QXmlStreamReader gives them: U+FEFF at their start is a character there,
  // not a byte-order mark (QString::fromUtf8 drops it).
  static QString utf8Text(const char* AData, qsizetype ALength);
  // Where the bytes after the current start tag begin, and where the current end tag begins.
  qsizetype contentBegin() const { return contentBegin_; }
  qsizetype tagBegin() const { return tagBegin_; }

 private:
  struct Attribute {
    const char* name;
    int nameLength;
    int colon;  // position of the prefix's colon, -1 without a prefix
    const char* value;
    int valueLength;
    bool plain;  // ASCII without references or white space to normalise
  };
  struct Open {
    const char* name;
    int length;
    int prefixes;  // prefixes this element declares (on top of prefixes_)
  };
  template <typename Sink>
  bool content(Sink& ASink);
  bool prolog();
  bool startTag();
  bool endTag();
  bool skipMarkup(bool AInRoot);
  bool skipText(bool AInRoot);
  bool elementName(const char*& AEnd, int& AColon) const;
  enum class Name { Read, Fault, Unread };
  Name attributeName(const char*& AEnd, int& AColon) const;
  QStringView value(const char* AName, int ALength) const;
  bool prefixDeclared(const char* AName, int AColon) const;
  bool fail();
  bool leave();
  static void decode(const Attribute& a, QString& AValue);
  bool refuse(Refusal AWhy);

  const char* const data_;
  const char* p_;
  const char* end_;
  Token token_ = NoToken;
  bool unknown_ = false;
  bool faulty_ = false;
  Refusal refusal_ = None;
  bool pendingEnd_ = false;  // after <x/>: its end comes next
  bool rootDone_ = false;
  bool fragment_ = false;
  const char* name_ = nullptr;
  int nameLength_ = 0;
  int localFrom_ = 0;
  qsizetype contentBegin_ = 0;
  qsizetype tagBegin_ = 0;
  QVarLengthArray<Attribute, 8> attributes_;
  mutable QVarLengthArray<QString, 8> values_;
  std::vector<Open> open_;
  struct Prefix {
    QLatin1StringView name;
    QString uri;
  };
  std::vector<Prefix> prefixes_;
};

}  // namespace files
