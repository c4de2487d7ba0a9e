#include "platform/files/XmlEncoding.h"

#include <QString>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>

namespace files {

namespace {

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isNameChar(char16_t c) { return isLetter(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_'; }

// The XML declaration at the start of a text, as far as it matters for the encoding.
struct Declaration {
  bool readable = true;  // false: a shape left to QXmlStreamReader
  qsizetype end = 0;     // behind its "?>"; 0 without a declaration
  qsizetype nameBegin = 0;  // the encoding's name; empty when none is given
  qsizetype nameEnd = 0;
};

// Only the shape QXmlStreamReader takes without complaint is read: version "1.0" first, then an
// encoding and a standalone of yes or no, each at most once and in that order.
Declaration declaration(QStringView AText) {
  Declaration d;
  if (!AText.startsWith(u"<?xml")) return d;
  // <?xml-stylesheet?> and the like are processing instructions.
  if (AText.size() > 5 && isNameChar(AText[5].unicode())) return d;
  d.readable = false;
  const qsizetype n = AText.size();
  qsizetype i = 5;
  int seen = 0;  // 1 version, 2 encoding, 3 standalone
  for (;;) {
    const qsizetype spaceFrom = i;
    while (i < n && isSpace(AText[i].unicode())) ++i;
    if (seen && AText.sliced(i).startsWith(u"?>")) {
      d.readable = true;
      d.end = i + 2;
      return d;
    }
    if (i == spaceFrom) return d;  // a pseudo-attribute follows white space
    const qsizetype nameFrom = i;
    while (i < n && isLetter(AText[i].unicode())) ++i;
    const QStringView name = AText.sliced(nameFrom, i - nameFrom);
    const int which = name == u"version" ? 1 : name == u"encoding" ? 2 : name == u"standalone" ? 3 : 0;
    if (which <= seen || (!seen && which != 1)) return d;
    seen = which;
    while (i < n && isSpace(AText[i].unicode())) ++i;
    if (i == n || AText[i] != u'=') return d;
    ++i;
    while (i < n && isSpace(AText[i].unicode())) ++i;
    if (i == n || (AText[i] != u'"' && AText[i] != u'\'')) return d;
    const QChar quote = AText[i++];
    const qsizetype valueFrom = i;
    while (i < n && isNameChar(AText[i].unicode())) ++i;
    if (i == n || AText[i] != quote) return d;
    const QStringView value = AText.sliced(valueFrom, i - valueFrom);
    ++i;
    if (which == 1 && value != u"1.0") return d;
    if (which == 3 && value != u"yes" && value != u"no") return d;
    // XML's rule for an encoding's name: a letter first.
    if (which == 2) {
      if (value.isEmpty() || !isLetter(value[0].unicode())) return d;
      d.nameBegin = valueFrom;
      d.nameEnd = i - 1;
    }
  }
}

// Whether each surrogate of UTF-16 stands in a pair: UTF-8 cannot carry a lone one, which
// QXmlStreamReader passes on as it is.
bool pairedSurrogates(QStringView AText) {
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i].unicode();
    if ((c & 0xF800) != 0xD800) continue;
    if (c >= 0xDC00 || i + 1 == AText.size() || (AText[i + 1].unicode() & 0xFC00) != 0xDC00) return false;
    ++i;
  }
  return true;
}

}  // namespace

XmlUtf8 xmlToUtf8(QByteArray& AData, qint64 ARoom) {
  using Enc = QStringConverter::Encoding;
  // QXmlStreamReader reads nothing of fewer than four bytes.
  if (AData.size() < 4) return XmlUtf8::Unchanged;
  // As QXmlStreamReader does: the encoding the first bytes show, UTF-8 without a sign; then the
  // declaration read in it, and, when it names an encoding, the whole part decoded again in that one.
  const Enc found = QStringConverter::encodingForData(AData, u'<').value_or(Enc::Utf8);
  constexpr qsizetype kHead = 1024;
  const QString head = QStringDecoder(found).decode(QByteArrayView(AData).first(qMin(AData.size(), kHead)));
  const Declaration d = declaration(head);
  if (!d.readable) return XmlUtf8::Unchanged;
  const bool named = d.nameEnd > d.nameBegin;
  QStringDecoder decoder;
  if (named) {
    const QByteArray name = QStringView(head).sliced(d.nameBegin, d.nameEnd - d.nameBegin).toLatin1();
    if (found == Enc::Utf8 && QStringConverter::encodingForName(name.constData()) == Enc::Utf8) return XmlUtf8::Unchanged;
    decoder = QStringDecoder(name.constData());
    if (!decoder.isValid()) return XmlUtf8::Unchanged;
  } else {
    if (found == Enc::Utf8) return XmlUtf8::Unchanged;
    decoder = QStringDecoder(found);
  }
  const QString text = decoder.decode(AData);
  // Bytes the encoding does not allow: QXmlStreamReader reads nothing of the part.
  if (decoder.hasError()) return XmlUtf8::Unchanged;
  // QXmlStreamReader goes on in the text decoded again where it stood in the first: both must read
  // alike up to the token after the declaration. A byte-order mark left at the start would be taken
  // as one in UTF-8.
  qsizetype agree = d.end;
  while (agree > 0 && agree < head.size() && isSpace(head[agree].unicode())) ++agree;
  if (agree > 0) agree = qMin(agree + 1, head.size());
  if (!text.startsWith(QStringView(head).first(agree)) || text.startsWith(QChar::ByteOrderMark))
    return XmlUtf8::Unchanged;

  // Written in place, in slices, so that a part that outgrows its room stops there. The buffer has
  // room for the most a text can take; only the pages written are used.
  QStringEncoder encoder(QStringConverter::Utf8);
  QByteArray out(encoder.requiredSpace(text.size()) + 8, Qt::Uninitialized);
  char* p = out.data();
  qsizetype from = 0;
  if (named) {
    p = encoder.appendToBuffer(p, QStringView(text).first(d.nameBegin));
    p = encoder.appendToBuffer(p, u"UTF-8");
    from = d.nameEnd;
  }
  constexpr qsizetype kSlice = 1 << 16;
  while (from < text.size()) {
    qsizetype to = qMin(from + kSlice, text.size());
    if (to < text.size() && text[to - 1].isHighSurrogate()) ++to;
    const QStringView slice = QStringView(text).sliced(from, to - from);
    if (!pairedSurrogates(slice)) return XmlUtf8::Unchanged;
    p = encoder.appendToBuffer(p, slice);
    if (p - out.constData() > ARoom) return XmlUtf8::TooLarge;
    from = to;
  }
  out.truncate(p - out.constData());
  // A text whose first characters read as another encoding's sign (a NUL after its '<').
  if (out.size() < 4 || QStringConverter::encodingForData(out, u'<').value_or(Enc::Utf8) != Enc::Utf8)
    return XmlUtf8::Unchanged;
  AData = out;
  return XmlUtf8::Converted;
}

}  // namespace files
