#pragma once
// An XML part in another encoding than UTF-8 (declared ISO-8859-1 or windows-1252, or UTF-16 and
// UTF-32 by byte-order mark or by its first '<'), converted to UTF-8 once, so that a reader of UTF-8
// bytes reads it at that reader's cost. The text is decoded exactly as QXmlStreamReader decodes it,
// and QXmlStreamReader reads the converted part as it read the original.

#include <QByteArray>

namespace files {

enum class XmlUtf8 {
  Unchanged,  // UTF-8 already, or left as it stands (see below)
  Converted,
  TooLarge  // the converted part would take more than the room given; AData as it was
};

// Converts AData in place to UTF-8; its XML declaration then names UTF-8. Left as it stands, for
// QXmlStreamReader to answer as before, is any part whose reading the conversion could change: an
// encoding name QStringDecoder does not know or XML does not allow, a declaration that does not read
// alike in the encoding found by the first bytes and in the one it names, bytes not valid in the
// encoding (QXmlStreamReader then reads nothing of the part), a lone surrogate of UTF-16, a declaration
// of a shape QXmlStreamReader refuses. The converted bytes may take at most ARoom.
XmlUtf8 xmlToUtf8(QByteArray& AData, qint64 ARoom);

}  // namespace files
