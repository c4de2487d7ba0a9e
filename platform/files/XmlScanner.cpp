#include "platform/files/XmlScanner.h"

#include <algorithm>
#include <cstring>

namespace files {

namespace {

// Workbook parts nest a few levels and give an element a few attributes; past these the part is
// refused rather than left to QXmlStreamReader, whose cost a small file can make seconds.
constexpr std::size_t kMaxDepth = 256;
constexpr qsizetype kMaxAttributes = 64;
// Prefixes declared at once: each use is looked up among them.
constexpr std::size_t kMaxPrefixes = 64;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':'; }

bool startsWith(const char* p, const char* end, const char* what) {
  const std::size_t n = std::strlen(what);
  return std::size_t(end - p) >= n && std::memcmp(p, what, n) == 0;
}

// The length of the UTF-8 sequence at p, 0 when it is malformed or no character XML allows (U+FFFE,
// U+FFFF); p[0] is 0x80 or above.
int utf8Length(const char* p, const char* end) {
  const auto b = [&](int i) { return static_cast<unsigned char>(p[i]); };
  const auto cont = [&](int i) { return p + i < end && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0xC2) return 0;
  if (c < 0xE0) return cont(1) ? 2 : 0;
  if (c < 0xF0) {
    if (!cont(1) || !cont(2)) return 0;
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F)) return 0;
    if (c == 0xEF && b(1) == 0xBF && (b(2) == 0xBE || b(2) == 0xBF)) return 0;
    return 3;
  }
  if (c < 0xF5) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F)) return 0;
    return 4;
  }
  return 0;
}

// Whether the bytes are UTF-8 throughout. QXmlStreamReader decodes a part whole before its first
// token: a malformed sequence anywhere makes it read nothing of the part, not the part up to there.
bool validUtf8(const char* p, const char* end) {
  while (p < end) {
    if (end - p >= 8) {
      quint64 word;
      std::memcpy(&word, p, 8);
      if (!(word & 0x8080808080808080ULL)) {
        p += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    const bool noncharacter = end - p >= 3 && std::memcmp(p, "\xEF\xBF", 2) == 0 &&
                              (static_cast<unsigned char>(p[2]) == 0xBE || static_cast<unsigned char>(p[2]) == 0xBF);
    const int n = noncharacter ? 3 : utf8Length(p, end);
    if (!n) return false;
    p += n;
  }
  return true;
}

bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The reference at p (at its '&'): the character it stands for, p moved behind its ';'. 0 when it is
// none of the five predefined entities or a character reference to a character XML allows.
char32_t reference(const char*& p, const char* end) {
  static const struct {
    const char* text;
    char32_t c;
  } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  for (const auto& e : kEntities)
    if (startsWith(p, end, e.text)) {
      p += std::strlen(e.text);
      return e.c;
    }
  if (!startsWith(p, end, "&#")) return 0;
  const char* q = p + 2;
  const bool hex = q < end && *q == 'x';
  if (hex) ++q;
  char32_t value = 0;
  const char* const digits = q;
  for (; q < end && *q != ';'; ++q) {
    int d;
    if (*q >= '0' && *q <= '9') d = *q - '0';
    else if (hex && *q >= 'a' && *q <= 'f') d = *q - 'a' + 10;
    else if (hex && *q >= 'A' && *q <= 'F') d = *q - 'A' + 10;
    else return 0;
    value = value * (hex ? 16 : 10) + char32_t(d);
    if (value > 0x10FFFF) return 0;
  }
  if (q == end || q == digits || !isXmlChar(value)) return 0;
  p = q + 1;
  return value;
}

void appendChar(QString& AText, char32_t c) {
  if (c > 0xFFFF) {
    AText.append(QChar(QChar::highSurrogate(c)));
    AText.append(QChar(QChar::lowSurrogate(c)));
  } else {
    AText.append(QChar(char16_t(c)));
  }
}

// What a text's pieces go to: nothing (checked only), whether they are plain, or the text built.
struct Check {
  void run(const char*, const char*, bool) {}
  void character(char32_t) {}
  void impure() {}
};

struct Plainness {
  bool plain = true;
  void run(const char*, const char*, bool) {}
  void character(char32_t) { plain = false; }
  void impure() { plain = false; }
};

struct Builder {
  QString& text;
  void run(const char* b, const char* e, bool ascii) {
    if (b == e) return;
    if (ascii) text.append(QLatin1StringView(b, e - b));
    else text.append(XmlScanner::utf8Text(b, e - b));
  }
  void character(char32_t c) { appendChar(text, c); }
  void impure() {}
};

// Characters from p: of a text up to the next '<' (ATerminator null), checked as XML reads them
// (characters it allows, references it knows, no "]]>"); or of a comment, a processing instruction or
// a CDATA section up to ATerminator, which p then points at (false when it never comes). Line ends are
// normalised; the pieces go to ASink. False at a fault.
template <typename Sink>
bool characters(const char*& p, const char* end, const char* ATerminator, Sink& ASink) {
  const char* run = p;
  bool ascii = true;
  const auto flush = [&](const char* upTo) {
    ASink.run(run, upTo, ascii);
    ascii = true;
  };
  while (p < end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c < 0x80) {
      if (ATerminator) {
        if (c == static_cast<unsigned char>(ATerminator[0]) && startsWith(p, end, ATerminator)) {
          flush(p);
          return true;
        }
      } else if (c == '<') {
        break;
      } else if (c == '&') {
        flush(p);
        const char32_t r = reference(p, end);
        if (!r) return false;
        ASink.character(r);
        run = p;
        continue;
      } else if (c == ']' && end - p >= 3 && p[1] == ']' && p[2] == '>') {
        return false;
      }
      ++p;
    } else if (c == '\t' || c == '\n') {
      ++p;
    } else if (c == '\r') {
      flush(p);
      ASink.character('\n');
      if (++p < end && *p == '\n') ++p;
      run = p;
    } else if (c < 0x20) {
      return false;
    } else {
      const int n = utf8Length(p, end);
      if (!n) return false;
      ascii = false;
      p += n;
    }
  }
  if (ATerminator) return false;
  flush(p);
  return true;
}

bool sameBytes(const char* a, int na, const char* b, int nb) { return na == nb && std::memcmp(a, b, std::size_t(na)) == 0; }

}  // namespace

XmlScanner::XmlScanner(const QByteArray& AData)
    : data_(AData.constData()), p_(AData.constData()), end_(AData.constData() + AData.size()) {
  if (!validUtf8(p_, end_) || !prolog()) fail();
}

XmlScanner::XmlScanner(const QByteArray& AData, qsizetype ABegin, qsizetype AEnd)
    : data_(AData.constData()), p_(AData.constData() + ABegin), end_(AData.constData() + AEnd), fragment_(true) {}

QString XmlScanner::utf8Text(const char* AData, qsizetype ALength) {
  QString text;
  for (; ALength >= 3 && std::memcmp(AData, "\xEF\xBB\xBF", 3) == 0; AData += 3, ALength -= 3) text.append(QChar(0xFEFF));
  return text.isEmpty() ? QString::fromUtf8(AData, ALength) : text + QString::fromUtf8(AData, ALength);
}

bool XmlScanner::declaresDocumentType(const QByteArray& AData) {
  const char* p = AData.constData();
  const char* const end = p + AData.size();
  const auto past = [&](const char* AWhat) {
    const char* const at = std::search(p, end, AWhat, AWhat + std::strlen(AWhat));
    p = at == end ? end : at + std::strlen(AWhat);
  };
  while ((p = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p))))) {
    if (startsWith(p, end, "<!--")) past("-->");
    else if (startsWith(p, end, "<![CDATA[")) past("]]>");
    else if (startsWith(p, end, "<?")) past("?>");
    else if (startsWith(p, end, "<!DOCTYPE")) return true;
    else ++p;
  }
  return false;
}

bool XmlScanner::refuse(Refusal AWhy) {
  refusal_ = AWhy;
  return fail();
}

bool XmlScanner::fail() {
  unknown_ = true;
  token_ = NoToken;
  pendingEnd_ = false;
  return false;
}

// The byte-order mark and the XML declaration, as far as UTF-8 is declared in it.
bool XmlScanner::prolog() {
  if (startsWith(p_, end_, "\xEF\xBB\xBF")) p_ += 3;
  if (!startsWith(p_, end_, "<?xml") || end_ - p_ < 6 || !isSpace(p_[5])) return true;
  p_ += 5;
  // One pseudo-attribute: its name, '=', a quoted value of ASCII letters, digits and ".-_".
  const auto pair = [&](const char* AName, QByteArray& AValue) {
    const char* q = p_;
    while (q < end_ && isSpace(*q)) ++q;
    if (q == p_ || !startsWith(q, end_, AName)) return false;
    q += std::strlen(AName);
    while (q < end_ && isSpace(*q)) ++q;
    if (q == end_ || *q != '=') return false;
    ++q;
    while (q < end_ && isSpace(*q)) ++q;
    if (q == end_ || (*q != '"' && *q != '\'')) return false;
    const char quote = *q++;
    const char* const v = q;
    while (q < end_ && *q != quote) {
      if (!isNameChar(*q) || *q == ':') return false;
      ++q;
    }
    if (q == end_) return false;
    AValue = QByteArray(v, q - v);
    p_ = q + 1;
    return true;
  };
  QByteArray value;
  if (!pair("version", value) || value != "1.0") return false;
  if (pair("encoding", value) && value.toLower() != "utf-8") return false;
  if (pair("standalone", value) && value != "yes" && value != "no") return false;
  while (p_ < end_ && isSpace(*p_)) ++p_;
  if (!startsWith(p_, end_, "?>")) return false;
  p_ += 2;
  return true;
}

bool XmlScanner::name(const char*& AEnd, int& AColon) {
  const char* q = p_;
  if (q == end_ || !isNameStart(*q)) return false;
  AColon = -1;
  for (++q; q < end_ && isNameChar(*q); ++q)
    if (*q == ':') {
      // One prefix, and a local name that begins as a name does.
      if (AColon >= 0 || q + 1 == end_ || !isNameStart(q[1])) return false;
      AColon = int(q - p_);
    }
  AEnd = q;
  return true;
}

bool XmlScanner::prefixDeclared(const char* AName, int AColon) const {
  const QLatin1StringView prefix(AName, AColon);
  return std::any_of(prefixes_.rbegin(), prefixes_.rend(), [&](const Prefix& p) { return p.name == prefix; });
}

bool XmlScanner::skipText(bool AInRoot) {
  if (!AInRoot) {
    while (p_ < end_ && isSpace(*p_)) ++p_;
    return p_ == end_ || *p_ == '<' || fail();
  }
  Check check;
  return characters(p_, end_, nullptr, check) || fail();
}

// A comment, a processing instruction or a CDATA section (within the root only), passed over.
bool XmlScanner::skipMarkup(bool AInRoot) {
  Check check;
  if (startsWith(p_, end_, "<!--")) {
    p_ += 4;
    if (!characters(p_, end_, "--", check) || !startsWith(p_, end_, "-->")) return fail();
    p_ += 3;
    return true;
  }
  if (startsWith(p_, end_, "<![CDATA[")) {
    p_ += 9;
    if (!AInRoot || !characters(p_, end_, "]]>", check)) return fail();
    p_ += 3;
    return true;
  }
  if (startsWith(p_, end_, "<?")) {
    p_ += 2;
    const char* target = p_;
    int colon = 0;
    // A target beginning with "xml" is reserved (the declaration itself stands only at the start).
    if (!name(target, colon) || colon >= 0 || (target - p_ >= 3 && QByteArray(p_, 3).toLower() == "xml")) return fail();
    p_ = target;
    if (!startsWith(p_, end_, "?>") && (p_ == end_ || !isSpace(*p_))) return fail();
    if (!characters(p_, end_, "?>", check)) return fail();
    p_ += 2;
    return true;
  }
  return fail();  // a document type or other declaration
}

bool XmlScanner::startTag() {
  if (!fragment_ && open_.empty() && rootDone_) return fail();  // a second root
  if (open_.size() >= kMaxDepth) return refuse(TooDeep);
  tagBegin_ = p_ - data_;
  ++p_;
  const char* nameEnd = nullptr;
  int colon = -1;
  if (!name(nameEnd, colon)) return fail();
  const char* const qname = p_;
  const int qlength = int(nameEnd - p_);
  p_ = nameEnd;
  attributes_.clear();
  bool empty = false;
  for (;;) {
    const char* const before = p_;
    while (p_ < end_ && isSpace(*p_)) ++p_;
    if (p_ == end_) return fail();
    if (*p_ == '>') {
      ++p_;
      break;
    }
    if (*p_ == '/') {
      if (end_ - p_ < 2 || p_[1] != '>') return fail();
      p_ += 2;
      empty = true;
      break;
    }
    if (p_ == before) return fail();
    if (attributes_.size() >= kMaxAttributes) return refuse(TooManyAttributes);
    Attribute a{};
    const char* attributeEnd = nullptr;
    if (!name(attributeEnd, a.colon)) return fail();
    a.name = p_;
    a.nameLength = int(attributeEnd - p_);
    p_ = attributeEnd;
    while (p_ < end_ && isSpace(*p_)) ++p_;
    if (p_ == end_ || *p_ != '=') return fail();
    ++p_;
    while (p_ < end_ && isSpace(*p_)) ++p_;
    if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) return fail();
    const char quote = *p_++;
    a.value = p_;
    a.plain = true;
    while (p_ < end_ && *p_ != quote) {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '<') return fail();
      if (c == '&') {
        if (!reference(p_, end_)) return fail();
        a.plain = false;
      } else if (c == '\t' || c == '\n' || c == '\r') {
        a.plain = false;
        ++p_;
      } else if (c < 0x20) {
        return fail();
      } else if (c >= 0x80) {
        const int n = utf8Length(p_, end_);
        if (!n) return fail();
        a.plain = false;
        p_ += n;
      } else {
        ++p_;
      }
    }
    if (p_ == end_) return fail();
    a.valueLength = int(p_ - a.value);
    ++p_;
    attributes_.append(a);
  }

  const auto local = [](const Attribute& a) { return QLatin1StringView(a.name + a.colon + 1, a.nameLength - a.colon - 1); };
  const auto isXmlns = [](const Attribute& a) { return a.colon == 5 && std::memcmp(a.name, "xmlns", 5) == 0; };
  // QXmlStreamReader refuses the namespaces of xml and xmlns declared for a prefix or as the default.
  const auto reserved = [](QAnyStringView AUri) {
    return AUri == QLatin1StringView("http://www.w3.org/XML/1998/namespace") ||
           AUri == QLatin1StringView("http://www.w3.org/2000/xmlns/");
  };
  // Prefixes this element declares, then every prefix it uses.
  int declared = 0;
  for (const Attribute& a : attributes_) {
    const bool isDefault = a.colon < 0 && sameBytes(a.name, a.nameLength, "xmlns", 5);
    if (!isXmlns(a) && !isDefault) continue;
    QString uri;
    if (isDefault) {
      // A value without references is compared as its bytes stand: a root's declaration builds no text.
      if (a.plain ? reserved(QLatin1StringView(a.value, a.valueLength)) : (decode(a, uri), reserved(uri))) return fail();
      continue;
    }
    const QLatin1StringView prefix = local(a);
    if (a.valueLength == 0 || prefix == QLatin1StringView("xml") || prefix == QLatin1StringView("xmlns")) return fail();
    if (prefixes_.size() >= kMaxPrefixes) return refuse(TooManyPrefixes);
    decode(a, uri);
    if (reserved(uri)) return fail();
    prefixes_.push_back({prefix, uri});
    ++declared;
  }
  if (!fragment_) {
    if (colon >= 0 && !prefixDeclared(qname, colon)) return fail();
    for (const Attribute& a : attributes_)
      if (a.colon >= 0 && !isXmlns(a) && !(a.colon == 3 && std::memcmp(a.name, "xml", 3) == 0) &&
          !prefixDeclared(a.name, a.colon))
        return fail();
    // Two attributes of one local name: QXmlStreamReader refuses those of one qualified name, or of
    // prefixes bound to one namespace. (A fragment was checked in the scan of its whole part.)
    if (attributes_.size() > 1) {
      QVarLengthArray<std::pair<QLatin1StringView, qsizetype>, 16> names;
      for (qsizetype i = 0; i < attributes_.size(); ++i) names.append({local(attributes_[i]), i});
      std::sort(names.begin(), names.end());
      const auto space = [&](const Attribute& a) {
        if (a.colon < 0) return QString();
        if (isXmlns(a)) return QStringLiteral("http://www.w3.org/2000/xmlns/");
        if (a.colon == 3 && std::memcmp(a.name, "xml", 3) == 0)
          return QStringLiteral("http://www.w3.org/XML/1998/namespace");
        const QLatin1StringView prefix(a.name, a.colon);
        return std::find_if(prefixes_.rbegin(), prefixes_.rend(), [&](const Prefix& p) { return p.name == prefix; })->uri;
      };
      for (qsizetype i = 1; i < names.size(); ++i) {
        if (names[i].first != names[i - 1].first) continue;
        const Attribute& a = attributes_[names[i - 1].second];
        const Attribute& b = attributes_[names[i].second];
        if (sameBytes(a.name, a.nameLength, b.name, b.nameLength) || space(a) == space(b)) return fail();
      }
    }
  }
  open_.push_back({qname, qlength, declared});
  name_ = qname;
  nameLength_ = qlength;
  localFrom_ = colon + 1;
  contentBegin_ = p_ - data_;
  pendingEnd_ = empty;
  token_ = StartElement;
  return true;
}

bool XmlScanner::endTag() {
  if (open_.empty()) return fail();
  tagBegin_ = p_ - data_;
  p_ += 2;
  const Open top = open_.back();
  if (end_ - p_ < top.length || std::memcmp(p_, top.name, std::size_t(top.length)) != 0) return fail();
  p_ += top.length;
  while (p_ < end_ && isSpace(*p_)) ++p_;
  if (p_ == end_ || *p_ != '>') return fail();
  ++p_;
  name_ = top.name;
  nameLength_ = top.length;
  const char* colon = static_cast<const char*>(std::memchr(top.name, ':', std::size_t(top.length)));
  localFrom_ = colon ? int(colon - top.name) + 1 : 0;
  prefixes_.resize(prefixes_.size() - std::size_t(top.prefixes));
  open_.pop_back();
  if (open_.empty()) rootDone_ = true;
  token_ = EndElement;
  return true;
}

XmlScanner::Token XmlScanner::readNext() {
  if (atEnd()) return token_;
  if (pendingEnd_) {
    pendingEnd_ = false;
    tagBegin_ = contentBegin_;
    prefixes_.resize(prefixes_.size() - std::size_t(open_.back().prefixes));
    open_.pop_back();
    if (open_.empty()) rootDone_ = true;
    token_ = EndElement;
    return token_;
  }
  for (;;) {
    if (p_ == end_) {
      if (fragment_ ? open_.empty() : rootDone_ && open_.empty()) token_ = EndDocument;
      else fail();
      return token_;
    }
    if (*p_ != '<') {
      if (!skipText(!open_.empty() || fragment_)) return token_;
      continue;
    }
    if (end_ - p_ >= 2 && p_[1] == '/') {
      endTag();
      return token_;
    }
    if (end_ - p_ >= 2 && (p_[1] == '!' || p_[1] == '?')) {
      if (!skipMarkup(!open_.empty() || fragment_)) return token_;
      continue;
    }
    startTag();
    return token_;
  }
}

template <typename Sink>
bool XmlScanner::content(Sink& ASink) {
  if (token_ != StartElement) return fail();
  if (pendingEnd_) {
    readNext();
    return true;
  }
  for (;;) {
    if (p_ == end_) return fail();
    if (*p_ != '<') {
      if (!characters(p_, end_, nullptr, ASink)) return fail();
      continue;
    }
    if (end_ - p_ >= 2 && p_[1] == '/') return endTag();
    if (startsWith(p_, end_, "<![CDATA[")) {
      p_ += 9;
      ASink.impure();
      if (!characters(p_, end_, "]]>", ASink)) return fail();
      p_ += 3;
      continue;
    }
    if (startsWith(p_, end_, "<!--") || startsWith(p_, end_, "<?")) {
      ASink.impure();
      if (!skipMarkup(true)) return false;
      continue;
    }
    return fail();  // a child element: QXmlStreamReader stops with an error there
  }
}

QString XmlScanner::readElementText() {
  QString result;
  Builder builder{result};
  if (!content(builder)) return {};
  return result;
}

XmlScanner::Span XmlScanner::skipElementText() {
  Span span;
  span.begin = contentBegin_;
  Plainness plainness;
  if (!content(plainness)) return {};
  span.length = tagBegin_ - span.begin;
  span.plain = plainness.plain;
  return span;
}

void XmlScanner::decode(const Attribute& a, QString& v) {
  if (a.plain) {
    v.append(QLatin1StringView(a.value, a.valueLength));
  } else {
    // White space in a value becomes a space (a line end "\r\n" one); references their character.
    const char* p = a.value;
    const char* const end = a.value + a.valueLength;
    while (p < end) {
      const char* run = p;
      while (p < end && *p != '&' && !isSpace(*p)) ++p;
      if (p > run) v.append(utf8Text(run, p - run));
      if (p == end) break;
      if (*p == '&') {
        appendChar(v, reference(p, end));
      } else {
        if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
        ++p;
        v.append(QLatin1Char(' '));
      }
    }
  }
}

QStringView XmlScanner::value(QLatin1StringView AQualifiedName) const {
  // Namespace declarations are no attributes to QXmlStreamReader either.
  if (AQualifiedName == QLatin1StringView("xmlns") || AQualifiedName.startsWith(QLatin1StringView("xmlns:"))) return {};
  for (qsizetype i = 0; i < attributes_.size(); ++i) {
    const Attribute& a = attributes_.at(i);
    if (!sameBytes(a.name, a.nameLength, AQualifiedName.data(), int(AQualifiedName.size()))) continue;
    if (values_.size() < attributes_.size()) values_.resize(attributes_.size());
    QString& v = values_[i];
    v.resize(0);
    decode(a, v);
    return v.isNull() ? QStringView(u"", 0) : QStringView(v);
  }
  return {};
}

}  // namespace files
