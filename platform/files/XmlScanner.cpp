#include "platform/files/XmlScanner.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace files {

namespace {

// Workbook parts nest a few levels and give an element a few attributes; past these the part is
// refused rather than left to QXmlStreamReader, whose cost a small file can make seconds.
constexpr std::size_t kMaxDepth = 256;
constexpr qsizetype kMaxAttributes = 64;
// Prefixes declared at once: each use is looked up among them.
constexpr std::size_t kMaxPrefixes = 64;

// Qt refuses names longer than this many UTF-16 units.
constexpr int kMaxNameUnits = 4096;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':'; }

struct CodeRange {
  char16_t from, to;
};

// QXmlStreamReader checks element names (and their prefixes, and targets of processing
// instructions) by the classes of the first editions of XML 1.0: a letter (base character or
// ideograph) begins a name; combining characters, digits and extenders may follow. Nothing beyond
// U+FFFF. (The later editions' wider classes are not Qt's.)
constexpr CodeRange kLetters[] = {
    {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x0131}, {0x0134, 0x013E}, {0x0141, 0x0148}, {0x014A, 0x017E},
    {0x0180, 0x01C3}, {0x01CD, 0x01F0}, {0x01F4, 0x01F5}, {0x01FA, 0x0217}, {0x0250, 0x02A8}, {0x02BB, 0x02C1},
    {0x0386, 0x0386}, {0x0388, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1}, {0x03A3, 0x03CE}, {0x03D0, 0x03D6},
    {0x03DA, 0x03DA}, {0x03DC, 0x03DC}, {0x03DE, 0x03DE}, {0x03E0, 0x03E0}, {0x03E2, 0x03F3}, {0x0401, 0x040C},
    {0x040E, 0x044F}, {0x0451, 0x045C}, {0x045E, 0x0481}, {0x0490, 0x04C4}, {0x04C7, 0x04C8}, {0x04CB, 0x04CC},
    {0x04D0, 0x04EB}, {0x04EE, 0x04F5}, {0x04F8, 0x04F9}, {0x0531, 0x0556}, {0x0559, 0x0559}, {0x0561, 0x0586},
    {0x05D0, 0x05EA}, {0x05F0, 0x05F2}, {0x0621, 0x063A}, {0x0641, 0x064A}, {0x0671, 0x06B7}, {0x06BA, 0x06BE},
    {0x06C0, 0x06CE}, {0x06D0, 0x06D3}, {0x06D5, 0x06D5}, {0x06E5, 0x06E6}, {0x0905, 0x0939}, {0x093D, 0x093D},
    {0x0958, 0x0961}, {0x0985, 0x098C}, {0x098F, 0x0990}, {0x0993, 0x09A8}, {0x09AA, 0x09B0}, {0x09B2, 0x09B2},
    {0x09B6, 0x09B9}, {0x09DC, 0x09DD}, {0x09DF, 0x09E1}, {0x09F0, 0x09F1}, {0x0A05, 0x0A0A}, {0x0A0F, 0x0A10},
    {0x0A13, 0x0A28}, {0x0A2A, 0x0A30}, {0x0A32, 0x0A33}, {0x0A35, 0x0A36}, {0x0A38, 0x0A39}, {0x0A59, 0x0A5C},
    {0x0A5E, 0x0A5E}, {0x0A72, 0x0A74}, {0x0A85, 0x0A8B}, {0x0A8D, 0x0A8D}, {0x0A8F, 0x0A91}, {0x0A93, 0x0AA8},
    {0x0AAA, 0x0AB0}, {0x0AB2, 0x0AB3}, {0x0AB5, 0x0AB9}, {0x0ABD, 0x0ABD}, {0x0AE0, 0x0AE0}, {0x0B05, 0x0B0C},
    {0x0B0F, 0x0B10}, {0x0B13, 0x0B28}, {0x0B2A, 0x0B30}, {0x0B32, 0x0B33}, {0x0B36, 0x0B39}, {0x0B3D, 0x0B3D},
    {0x0B5C, 0x0B5D}, {0x0B5F, 0x0B61}, {0x0B85, 0x0B8A}, {0x0B8E, 0x0B90}, {0x0B92, 0x0B95}, {0x0B99, 0x0B9A},
    {0x0B9C, 0x0B9C}, {0x0B9E, 0x0B9F}, {0x0BA3, 0x0BA4}, {0x0BA8, 0x0BAA}, {0x0BAE, 0x0BB5}, {0x0BB7, 0x0BB9},
    {0x0C05, 0x0C0C}, {0x0C0E, 0x0C10}, {0x0C12, 0x0C28}, {0x0C2A, 0x0C33}, {0x0C35, 0x0C39}, {0x0C60, 0x0C61},
    {0x0C85, 0x0C8C}, {0x0C8E, 0x0C90}, {0x0C92, 0x0CA8}, {0x0CAA, 0x0CB3}, {0x0CB5, 0x0CB9}, {0x0CDE, 0x0CDE},
    {0x0CE0, 0x0CE1}, {0x0D05, 0x0D0C}, {0x0D0E, 0x0D10}, {0x0D12, 0x0D28}, {0x0D2A, 0x0D39}, {0x0D60, 0x0D61},
    {0x0E01, 0x0E2E}, {0x0E30, 0x0E30}, {0x0E32, 0x0E33}, {0x0E40, 0x0E45}, {0x0E81, 0x0E82}, {0x0E84, 0x0E84},
    {0x0E87, 0x0E88}, {0x0E8A, 0x0E8A}, {0x0E8D, 0x0E8D}, {0x0E94, 0x0E97}, {0x0E99, 0x0E9F}, {0x0EA1, 0x0EA3},
    {0x0EA5, 0x0EA5}, {0x0EA7, 0x0EA7}, {0x0EAA, 0x0EAB}, {0x0EAD, 0x0EAE}, {0x0EB0, 0x0EB0}, {0x0EB2, 0x0EB3},
    {0x0EBD, 0x0EBD}, {0x0EC0, 0x0EC4}, {0x0F40, 0x0F47}, {0x0F49, 0x0F69}, {0x10A0, 0x10C5}, {0x10D0, 0x10F6},
    {0x1100, 0x1100}, {0x1102, 0x1103}, {0x1105, 0x1107}, {0x1109, 0x1109}, {0x110B, 0x110C}, {0x110E, 0x1112},
    {0x113C, 0x113C}, {0x113E, 0x113E}, {0x1140, 0x1140}, {0x114C, 0x114C}, {0x114E, 0x114E}, {0x1150, 0x1150},
    {0x1154, 0x1155}, {0x1159, 0x1159}, {0x115F, 0x1161}, {0x1163, 0x1163}, {0x1165, 0x1165}, {0x1167, 0x1167},
    {0x1169, 0x1169}, {0x116D, 0x116E}, {0x1172, 0x1173}, {0x1175, 0x1175}, {0x119E, 0x119E}, {0x11A8, 0x11A8},
    {0x11AB, 0x11AB}, {0x11AE, 0x11AF}, {0x11B7, 0x11B8}, {0x11BA, 0x11BA}, {0x11BC, 0x11C2}, {0x11EB, 0x11EB},
    {0x11F0, 0x11F0}, {0x11F9, 0x11F9}, {0x1E00, 0x1E9B}, {0x1EA0, 0x1EF9}, {0x1F00, 0x1F15}, {0x1F18, 0x1F1D},
    {0x1F20, 0x1F45}, {0x1F48, 0x1F4D}, {0x1F50, 0x1F57}, {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D},
    {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4}, {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE}, {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FCC},
    {0x1FD0, 0x1FD3}, {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFC}, {0x2126, 0x2126},
    {0x212A, 0x212B}, {0x212E, 0x212E}, {0x2180, 0x2182}, {0x3007, 0x3007}, {0x3021, 0x3029}, {0x3041, 0x3094},
    {0x30A1, 0x30FA}, {0x3105, 0x312C}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
};
constexpr CodeRange kNameMarks[] = {
    {0x00B7, 0x00B7}, {0x02D0, 0x02D1}, {0x0300, 0x0345}, {0x0360, 0x0361}, {0x0387, 0x0387}, {0x0483, 0x0486},
    {0x0591, 0x05A1}, {0x05A3, 0x05B9}, {0x05BB, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C4},
    {0x0640, 0x0640}, {0x064B, 0x0652}, {0x0660, 0x0669}, {0x0670, 0x0670}, {0x06D6, 0x06E4}, {0x06E7, 0x06E8},
    {0x06EA, 0x06ED}, {0x06F0, 0x06F9}, {0x0901, 0x0903}, {0x093C, 0x093C}, {0x093E, 0x094D}, {0x0951, 0x0954},
    {0x0962, 0x0963}, {0x0966, 0x096F}, {0x0981, 0x0983}, {0x09BC, 0x09BC}, {0x09BE, 0x09C4}, {0x09C7, 0x09C8},
    {0x09CB, 0x09CD}, {0x09D7, 0x09D7}, {0x09E2, 0x09E3}, {0x09E6, 0x09EF}, {0x0A02, 0x0A02}, {0x0A3C, 0x0A3C},
    {0x0A3E, 0x0A42}, {0x0A47, 0x0A48}, {0x0A4B, 0x0A4D}, {0x0A66, 0x0A71}, {0x0A81, 0x0A83}, {0x0ABC, 0x0ABC},
    {0x0ABE, 0x0AC5}, {0x0AC7, 0x0AC9}, {0x0ACB, 0x0ACD}, {0x0AE6, 0x0AEF}, {0x0B01, 0x0B03}, {0x0B3C, 0x0B3C},
    {0x0B3E, 0x0B43}, {0x0B47, 0x0B48}, {0x0B4B, 0x0B4D}, {0x0B56, 0x0B57}, {0x0B66, 0x0B6F}, {0x0B82, 0x0B83},
    {0x0BBE, 0x0BC2}, {0x0BC6, 0x0BC8}, {0x0BCA, 0x0BCD}, {0x0BD7, 0x0BD7}, {0x0BE7, 0x0BEF}, {0x0C01, 0x0C03},
    {0x0C3E, 0x0C44}, {0x0C46, 0x0C48}, {0x0C4A, 0x0C4D}, {0x0C55, 0x0C56}, {0x0C66, 0x0C6F}, {0x0C82, 0x0C83},
    {0x0CBE, 0x0CC4}, {0x0CC6, 0x0CC8}, {0x0CCA, 0x0CCD}, {0x0CD5, 0x0CD6}, {0x0CE6, 0x0CEF}, {0x0D02, 0x0D03},
    {0x0D3E, 0x0D43}, {0x0D46, 0x0D48}, {0x0D4A, 0x0D4D}, {0x0D57, 0x0D57}, {0x0D66, 0x0D6F}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E46, 0x0E4E}, {0x0E50, 0x0E59}, {0x0EB1, 0x0EB1}, {0x0EB4, 0x0EB9}, {0x0EBB, 0x0EBC},
    {0x0EC6, 0x0EC6}, {0x0EC8, 0x0ECD}, {0x0ED0, 0x0ED9}, {0x0F18, 0x0F19}, {0x0F20, 0x0F29}, {0x0F35, 0x0F35},
    {0x0F37, 0x0F37}, {0x0F39, 0x0F39}, {0x0F3E, 0x0F3F}, {0x0F71, 0x0F84}, {0x0F86, 0x0F8B}, {0x0F90, 0x0F95},
    {0x0F97, 0x0F97}, {0x0F99, 0x0FAD}, {0x0FB1, 0x0FB7}, {0x0FB9, 0x0FB9}, {0x20D0, 0x20DC}, {0x20E1, 0x20E1},
    {0x3005, 0x3005}, {0x302A, 0x302F}, {0x3031, 0x3035}, {0x3099, 0x309A}, {0x309D, 0x309E}, {0x30FC, 0x30FE},
};

bool inRanges(const CodeRange* ABegin, const CodeRange* AEnd, char32_t c) {
  const CodeRange* const r = std::upper_bound(ABegin, AEnd, c, [](char32_t v, const CodeRange& x) { return v < x.from; });
  return r != ABegin && c <= r[-1].to;
}

bool isLetter(char32_t c) { return c < 0x80 ? isNameStart(char(c)) : inRanges(std::begin(kLetters), std::end(kLetters), c); }

bool isNameCharacter(char32_t c) {
  if (c < 0x80) return isNameChar(char(c)) && c != ':';
  return isLetter(c) || inRanges(std::begin(kNameMarks), std::end(kNameMarks), c);
}

// Attribute names QXmlStreamReader takes without any rule of names: it ends one at these characters
// only (and a colon ends its prefix).
bool endsAttributeName(char c) {
  return c != 0 && (isSpace(c) || std::strchr("&#'\"<>[]=%/;?!^|,()+*", c) != nullptr);
}

// ASCII bytes that continue a name without a prefix: of an element (1), of an attribute (2).
const auto kNameBytes = [] {
  std::array<unsigned char, 256> t{};
  t[0] = 2;
  for (int c = 1; c < 0x80; ++c) {
    if (isNameChar(char(c)) && c != ':') t[std::size_t(c)] |= 1;
    if (c != ':' && !endsAttributeName(char(c))) t[std::size_t(c)] |= 2;
  }
  return t;
}();

// The first character of an attribute name, as Qt's tokenizer takes it: not a control character,
// digit, '-' or '.', nor the characters ending a name (but '^').
bool beginsAttributeName(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x80 || c == '^') return true;
  return u > 0x20 && !(c >= '0' && c <= '9') && c != '-' && c != '.' && c != ':' && !endsAttributeName(c);
}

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

// The character of the well-formed UTF-8 sequence of n bytes at p.
char32_t decodeUtf8(const char* p, int n) {
  const auto b = [&](int i) { return char32_t(static_cast<unsigned char>(p[i])); };
  if (n == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  if (n == 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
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
  // QXmlStreamReader takes a part beginning with a byte-order mark of UTF-16 or UTF-32, or with a null
  // byte in its first two, as such: left to it.
  const auto byte = [&](int i) { return i < AData.size() ? static_cast<unsigned char>(AData.at(i)) : 1; };
  if (AData.size() < 4) {  // QXmlStreamReader needs four bytes to begin; no document is shorter
    fail();
    return;
  }
  if (byte(0) == 0 || byte(0) == 0xFE || byte(0) == 0xFF || byte(1) == 0) {
    leave();
    return;
  }
  // A declaration the scanner does not read is QXmlStreamReader's to judge (it takes namespace
  // declarations among the pseudo-attributes, say); a broken one stops it at once.
  if (!prolog()) {
    leave();
    return;
  }
  // QXmlStreamReader's decoder holds back a sequence begun at the very end, waiting for more bytes:
  // the part ends before it.
  for (int k = 1; k <= 3 && end_ - k > data_; ++k) {
    const unsigned char c = static_cast<unsigned char>(end_[-k]);
    if ((c & 0xC0) == 0x80) continue;
    const int needed = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (needed > k) end_ -= k;
    break;
  }
  if (!validUtf8(data_, end_)) fail();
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
  return leave();
}

bool XmlScanner::leave() {
  unknown_ = true;
  token_ = NoToken;
  pendingEnd_ = false;
  return false;
}

bool XmlScanner::fail() {
  faulty_ = true;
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
  // Another encoding is left to QXmlStreamReader.
  if (pair("encoding", value) && value.toLower() != "utf-8" && value.toLower() != "utf8") return leave();
  if (pair("standalone", value) && value != "yes" && value != "no") return false;
  while (p_ < end_ && isSpace(*p_)) ++p_;
  if (!startsWith(p_, end_, "?>")) return false;
  p_ += 2;
  return true;
}

// An element's name at p_: a letter, then name characters; one prefix, and a local name that begins
// as a name does. False at a fault.
bool XmlScanner::elementName(const char*& AEnd, int& AColon) const {
  const char* q = p_;
  AColon = -1;
  // Most names are ASCII without a prefix.
  if (q < end_ && isNameStart(*q)) {
    for (++q; q < end_ && (kNameBytes[static_cast<unsigned char>(*q)] & 1); ++q) {}
    if ((q == end_ || (static_cast<unsigned char>(*q) < 0x80 && *q != ':')) && q - p_ <= kMaxNameUnits) {
      AEnd = q;
      return true;
    }
    q = p_;
  }
  int units = 0;
  bool begins = true;  // at the first character of the name or of its local part
  while (q < end_) {
    const unsigned char c = static_cast<unsigned char>(*q);
    int n = 1;
    char32_t code = c;
    if (c >= 0x80) {
      n = utf8Length(q, end_);
      if (!n) break;  // U+FFFE, U+FFFF
      code = decodeUtf8(q, n);
    }
    if (code == ':' && !begins) {
      if (AColon >= 0) return false;
      AColon = int(q - p_);
      begins = true;
    } else if (begins ? isLetter(code) : isNameCharacter(code)) {
      begins = false;
    } else {
      break;
    }
    units += code > 0xFFFF ? 2 : 1;
    q += n;
  }
  if (begins || units > kMaxNameUnits) return false;
  AEnd = q;
  return true;
}

// An attribute's name at p_, as QXmlStreamReader takes it (see endsAttributeName): one prefix with a
// character after its colon. Unread where Qt's answer depends on more than the name's characters
// (U+FEFF, U+FFFE, U+FFFF, a prefixed name just past the length bound).
XmlScanner::Name XmlScanner::attributeName(const char*& AEnd, int& AColon) const {
  const char* q = p_;
  AColon = -1;
  if (q == end_ || !beginsAttributeName(*q)) return Name::Fault;
  if (static_cast<unsigned char>(*q) < 0x80 && *q != '^') {
    for (++q; q < end_ && (kNameBytes[static_cast<unsigned char>(*q)] & 2); ++q) {}
    if ((q == end_ || (static_cast<unsigned char>(*q) < 0x80 && *q != ':')) && q - p_ <= kMaxNameUnits) {
      AEnd = q;
      return Name::Read;
    }
    q = p_;
  }
  int units = 0;
  if (*q == '^') {  // ends a name, but may begin one
    ++q;
    ++units;
  }
  while (q < end_) {
    const char c = *q;
    if (static_cast<unsigned char>(c) >= 0x80) {
      const int n = utf8Length(q, end_);
      if (!n || (n == 3 && std::memcmp(q, "\xEF\xBB\xBF", 3) == 0)) return Name::Unread;
      units += n == 4 ? 2 : 1;
      q += n;
      continue;
    }
    if (c == ':') {
      if (AColon >= 0 || q + 1 == end_ || q[1] == ':' || endsAttributeName(q[1])) return Name::Fault;
      AColon = int(q - p_);
    } else if (endsAttributeName(c)) {
      break;
    }
    ++units;
    ++q;
  }
  if (units > kMaxNameUnits) return AColon >= 0 && units == kMaxNameUnits + 2 ? Name::Unread : Name::Fault;
  AEnd = q;
  return Name::Read;
}

bool XmlScanner::prefixDeclared(const char* AName, int AColon) const {
  const QLatin1StringView prefix(AName, AColon);
  if (prefix == QLatin1StringView("xml")) return true;  // bound without a declaration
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
    // A target before data is a name of an element's rules; a target alone QXmlStreamReader takes
    // as an attribute's name (without a prefix).
    const bool dataFollow = elementName(target, colon) && colon < 0 && target < end_ && isSpace(*target);
    if (!dataFollow) {
      const Name n = attributeName(target, colon);
      if (n == Name::Unread) return leave();
      if (n == Name::Fault || colon >= 0 || !startsWith(target, end_, "?>")) return fail();
    }
    // The target "xml" is reserved (the declaration itself stands only at the start).
    if (target - p_ == 3 && QByteArray(p_, 3).toLower() == "xml") return fail();
    p_ = target;
    if (!characters(p_, end_, "?>", check)) return fail();
    p_ += 2;
    return true;
  }
  // QXmlStreamReader reads a document type even within the root; a workbook's parts may hold none.
  if (startsWith(p_, end_, "<!DOCTYPE")) return refuse(DocumentType);
  return fail();
}

bool XmlScanner::startTag() {
  if (!fragment_ && open_.empty() && rootDone_) return fail();  // a second root
  if (open_.size() >= kMaxDepth) return refuse(TooDeep);
  tagBegin_ = p_ - data_;
  ++p_;
  const char* nameEnd = nullptr;
  int colon = -1;
  if (!elementName(nameEnd, colon)) return fail();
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
    if (const Name n = attributeName(attributeEnd, a.colon); n != Name::Read) return n == Name::Fault ? fail() : leave();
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
  // A namespace declaration, prefixed or the default one: no attribute for QXmlStreamReader.
  const auto declares = [&](const Attribute& a) { return isXmlns(a) || sameBytes(a.name, a.nameLength, "xmlns", 5); };
  const QString xmlUri = QStringLiteral("http://www.w3.org/XML/1998/namespace");
  const QString xmlnsUri = QStringLiteral("http://www.w3.org/2000/xmlns/");
  // Prefixes this element declares, then every prefix it uses. The prefix "xml" may be declared with
  // its own namespace only, "xmlns" not at all, and no other prefix (nor the default) to either.
  int declared = 0;
  for (const Attribute& a : attributes_) {
    if (!declares(a)) continue;
    QString uri;
    decode(a, uri);
    if (!isXmlns(a)) {
      if (uri == xmlUri || uri == xmlnsUri) return fail();
      continue;
    }
    const QLatin1StringView prefix = local(a);
    if (prefix == QLatin1StringView("xml") ? uri != xmlUri : (a.valueLength == 0 || prefix == QLatin1StringView("xmlns") ||
                                                              uri == xmlUri || uri == xmlnsUri))
      return fail();
    if (prefixes_.size() >= kMaxPrefixes) return refuse(TooManyPrefixes);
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
        if (declares(a) || declares(b)) continue;  // a namespace declared twice is taken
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
  return value(AQualifiedName.data(), int(AQualifiedName.size()));
}

QStringView XmlScanner::value(QStringView AQualifiedName) const {
  const QByteArray name = AQualifiedName.toUtf8();
  return value(name.constData(), int(name.size()));
}

QStringView XmlScanner::value(const char* AName, int ALength) const {
  // Namespace declarations are no attributes to QXmlStreamReader either.
  if ((ALength == 5 || (ALength > 5 && AName[5] == ':')) && std::memcmp(AName, "xmlns", 5) == 0) return {};
  for (qsizetype i = 0; i < attributes_.size(); ++i) {
    const Attribute& a = attributes_.at(i);
    if (!sameBytes(a.name, a.nameLength, AName, ALength)) continue;
    if (values_.size() < attributes_.size()) values_.resize(attributes_.size());
    QString& v = values_[i];
    v.resize(0);
    decode(a, v);
    return v.isNull() ? QStringView(u"", 0) : QStringView(v);
  }
  return {};
}

}  // namespace files
