#include "texts/KLRtfText.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVector>

namespace {

// Group-scoped character state: a copy is pushed at each '{' and restored at the matching '}', so
// a change made inside a group ends with it.
struct RtfState {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int halfPoints = 0;  // 0: the document's size
  bool skip = false;   // inside a destination that holds no text
  int uc = 1;          // characters that stand in for a \u character
};

// Control words whose group holds no body text. Meeting one sets skip for the rest of the current
// group, and the closing brace lifts it by restoring the pushed state.
bool isDestination(const QString& word) {
  static const QStringList names{"fonttbl",  "colortbl", "stylesheet", "info",   "pict",   "header",
                                 "footer",   "headerl",  "headerr",    "footerl", "footerr", "listtable",
                                 "listoverridetable",    "generator",  "object", "themedata", "latentstyles",
                                 "rsidtbl",  "xmlnstbl", "datastore",  "fldinst", "bkmkstart", "bkmkend"};
  return names.contains(word);
}

}  // namespace

void RtfToDocument(const QString& ARtf, QTextDocument& ADocument) {
  ADocument.clear();
  QTextCursor cursor(&ADocument);
  QVector<RtfState> stack;
  RtfState st;
  int skipChars = 0;  // fallback characters after a \u still to drop
  // Every \'hh byte is decoded as Windows-1252; the \ansicpg word of the source is not read.
  QStringDecoder cp1252("windows-1252");
  bool firstGroup = true;

  const auto put = [&](const QString& text) {
    if (st.skip || text.isEmpty()) return;
    if (skipChars > 0) {
      --skipChars;
      return;
    }
    QTextCharFormat f;
    f.setFontWeight(st.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(st.italic);
    f.setFontUnderline(st.underline);
    if (st.halfPoints > 0) f.setFontPointSize(st.halfPoints / 2.0);
    cursor.insertText(text, f);
  };

  const int n = int(ARtf.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = ARtf.at(i);
    if (c == QLatin1Char('{')) {
      stack.push_back(st);
      // A group that starts with \* is an ignorable destination and is skipped whole. The first
      // group, the document's outer one, never sets skip here.
      if (!firstGroup && i + 2 < n && ARtf.at(i + 1) == QLatin1Char('\\') && ARtf.at(i + 2) == QLatin1Char('*'))
        st.skip = true;
      firstGroup = false;
      continue;
    }
    if (c == QLatin1Char('}')) {
      // A surplus '}' with nothing pushed is ignored rather than resetting the state.
      if (!stack.isEmpty()) {
        st = stack.back();
        stack.pop_back();
      }
      continue;
    }
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) continue;
    if (c != QLatin1Char('\\')) {
      put(QString(c));
      continue;
    }
    // A backslash as the last character ends the parse.
    if (i + 1 >= n) break;
    const QChar s = ARtf.at(++i);
    if (!s.isLetter()) {
      // \'hh is one byte in hex, for example \'e4 gives ä. The index moves past the two digits
      // even when they are not hex, and then nothing is inserted.
      if (s == QLatin1Char('\'') && i + 2 < n) {
        bool ok = false;
        const int byte = ARtf.mid(i + 1, 2).toInt(&ok, 16);
        i += 2;
        if (ok) {
          const char ch = char(byte);
          put(cp1252.decode(QByteArrayView(&ch, 1)));
        }
      } else if (s == QLatin1Char('~')) {
        put(QString(QChar(0xA0)));
      } else if (s == QLatin1Char('*')) {
        st.skip = true;
      } else if (s == QLatin1Char('\r') || s == QLatin1Char('\n')) {
        if (!st.skip) cursor.insertBlock();
      } else if (s == QLatin1Char('\\') || s == QLatin1Char('{') || s == QLatin1Char('}')) {
        put(QString(s));
      }
      continue;
    }
    // The control word is its run of ASCII letters; a non-ASCII letter ends it.
    int j = i;
    while (j < n && ARtf.at(j).isLetter() && ARtf.at(j).unicode() < 128) ++j;
    const QString word = ARtf.mid(i, j - i);
    int k = j;
    // An optional '-' or a first digit starts the parameter; the loop below takes the remaining
    // digits.
    if (k < n && (ARtf.at(k) == QLatin1Char('-') || ARtf.at(k).isDigit())) ++k;
    while (k < n && ARtf.at(k).isDigit()) ++k;
    const bool hasParam = k > j;
    // A word without a parameter counts as 1, so \b turns bold on and \b0 turns it off. \fs is the
    // exception and checks hasParam itself.
    const int param = hasParam ? ARtf.mid(j, k - j).toInt() : 1;
    // One blank after a control word is its delimiter and is not text. i is set to k-1 because the
    // loop's ++i steps onto the next character.
    if (k < n && ARtf.at(k) == QLatin1Char(' ')) ++k;
    i = k - 1;

    if (isDestination(word)) {
      st.skip = true;
    } else if (word == QLatin1String("par")) {
      if (!st.skip) cursor.insertBlock();
    } else if (word == QLatin1String("line")) {
      put(QString(QChar::LineSeparator));
    } else if (word == QLatin1String("tab")) {
      put(QStringLiteral("\t"));
    } else if (word == QLatin1String("b")) {
      st.bold = param != 0;
    } else if (word == QLatin1String("i")) {
      st.italic = param != 0;
    } else if (word == QLatin1String("ul")) {
      st.underline = param != 0;
    } else if (word == QLatin1String("ulnone")) {
      st.underline = false;
    } else if (word == QLatin1String("plain")) {
      st.bold = st.italic = st.underline = false;
      st.halfPoints = 0;
    } else if (word == QLatin1String("fs")) {
      st.halfPoints = hasParam ? param : 0;
    } else if (word == QLatin1String("uc")) {
      st.uc = qMax(0, param);
    } else if (word == QLatin1String("u") && hasParam) {
      put(QString(QChar(ushort(param < 0 ? param + 65536 : param))));
      if (!st.skip) skipChars = st.uc;
    }
  }
  // The closing \par of most writers leaves an empty last paragraph.
  if (ADocument.blockCount() > 1 && ADocument.lastBlock().text().isEmpty()) {
    // The cursor sits at the start of the empty last block. Deleting the previous character
    // removes the block separator and merges that block into the one before.
    QTextCursor last(ADocument.lastBlock());
    last.deletePreviousChar();
  }
}

namespace {

QString escaped(const QString& AText) {
  QString out;
  for (const QChar c : AText) {
    const ushort u = c.unicode();
    if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
      out += QLatin1Char('\\') + QString(c);
    else if (c == QLatin1Char('\t'))
      out += QStringLiteral("\\tab ");
    else if (c == QChar::LineSeparator)
      out += QStringLiteral("\\line ");
    else if (u == 0xA0)
      out += QStringLiteral("\\~");
    else if (u < 128)
      out += c;
    else
      out += QStringLiteral("\\u%1?").arg(short(u));
  }
  return out;
}

}  // namespace

// Writes a header with font Arial and base size 20 half-points. bold, italic, underline and
// halfPoints hold the last state written, so a control word is emitted only when a fragment
// changes it.
QString DocumentToRtf(const QTextDocument& ADocument) {
  // Text without a size of its own is written at 10 pt: the editor's font size is only its view.
  constexpr int kBase = 20;
  QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs%1 ")
                    .arg(kBase);
  bool bold = false, italic = false, underline = false;
  int halfPoints = kBase;
  for (QTextBlock block = ADocument.begin(); block.isValid(); block = block.next()) {
    // \par goes between blocks and not after the last one, so reading the result back leaves no
    // extra empty paragraph.
    if (block != ADocument.begin()) out += QStringLiteral("\\par\n");
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat f = fragment.charFormat();
      // Any weight from Bold upward counts as bold; lighter weights are written as plain.
      const bool b = f.fontWeight() >= QFont::Bold;
      // Point sizes are rounded to half-points: 11.5 pt gives 23, and 10.3 pt gives int(20.6+0.5)
      // = 21. A fragment with no size of its own gets the base.
      const int hp = f.fontPointSize() > 0 ? int(f.fontPointSize() * 2 + 0.5) : kBase;
      if (b != bold) out += b ? QStringLiteral("\\b ") : QStringLiteral("\\b0 ");
      if (f.fontItalic() != italic) out += f.fontItalic() ? QStringLiteral("\\i ") : QStringLiteral("\\i0 ");
      if (f.fontUnderline() != underline) out += f.fontUnderline() ? QStringLiteral("\\ul ") : QStringLiteral("\\ulnone ");
      if (hp != halfPoints) out += QStringLiteral("\\fs%1 ").arg(hp);
      bold = b;
      italic = f.fontItalic();
      underline = f.fontUnderline();
      halfPoints = hp;
      out += escaped(fragment.text());
    }
  }
  return out + QStringLiteral("}");
}
