// Field conventions of word-processor documents: field names, check boxes, computed text objects,
// document variables and the page marks they describe.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextTable>

#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "platform/wp/Output.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "texts/KLWPT.h"
#include "texts/fKLWPTDialoge.h"

namespace {

// WPTSplitFieldName splits 'field@source' at the '@', otherwise 'source.field' at the first dot; a
// name with neither, or a bare '@', empties both outputs.
TEST(KLWPT, FieldNamesSplitIntoFieldAndSource) {
  struct Case {
    const char* name;
    const char* feld;
    const char* quelle;
  };
  const Case cases[] = {
      {"Note_DE_2@zeugnis", "Note_DE_2", "zeugnis"},
      {"schule.Schulname1", "Schulname1", "schule"},
      {"Name", "", ""},
      {"Name@schueler", "Name", "schueler"},
      {"a.b@brief", "a.b", "brief"},  // "@" wins over "."
      {"Auswahl.Halbjahr.x", "Halbjahr.x", "Auswahl"},
      {"@", "", ""},
  };
  for (const Case& c : cases) {
    // Both outputs start as 'alt', so a case that left them untouched would fail rather than pass
    // on empty defaults.
    QString feld = "alt", quelle = "alt";
    WPTSplitFieldName(QString::fromUtf8(c.name), feld, quelle);
    EXPECT_EQ(feld, QString::fromUtf8(c.feld)) << c.name;
    EXPECT_EQ(quelle, QString::fromUtf8(c.quelle)) << c.name;
  }
  // WPTFachKZ returns the part after the first underscore up to the next underscore or the end; no
  // underscore, or nothing after it, gives an empty code.
  EXPECT_EQ(WPTFachKZ("Note_DE_2"), "DE");
  EXPECT_EQ(WPTFachKZ("Text_MA"), "MA");
  EXPECT_EQ(WPTFachKZ("Kurs_"), "");
  EXPECT_EQ(WPTFachKZ("Notendurchschnitt"), "");
}

// Builds a text object whose stored text is 'gespeichert', which computed objects replace and
// unknown names fall back to.
wp::TextObject object(const char* name, const char* source, const char* params) {
  wp::TextObject o;
  o.name = QString::fromUtf8(name);
  o.source = QString::fromUtf8(source);
  o.params = QString::fromUtf8(params);
  o.text = QStringLiteral("gespeichert");
  return o;
}

// The source picks the style: '_Check#' and CHECKBOX give square boxes, '_KLWAKFR' round ones and
// '_KLWAKF#' square ones, while any other 'yes#no#' source prints its own words, trimmed.
// FORMCHECKBOX, CHECKBOX and the own-word style accept 'yes' as checked; '_KLWAKFR' and '_KLWAKF#'
// accept only 'true'.
TEST(KLWPT, CheckBoxLooksBySourceAndParams) {
  struct Case {
    const char* name;
    const char* source;
    const char* params;
    QString shown;
  };
  // Checked and unchecked glyphs for the square style, then for the round style.
  const QString on = QString(QChar(0x2612)), off = QString(QChar(0x2610));
  const QString ron = QString(QChar(0x25C9)), roff = QString(QChar(0x25CB));
  const Case cases[] = {
      {"FORMCHECKBOX", "_Check#", "true", on},
      {"FORMCHECKBOX", "_Check#", "yes", on},
      {"FORMCHECKBOX", "_Check#", "false", off},
      {"CHECKBOX", "egal", "yes", on},
      {"CHECKBOX", "egal", "1", off},
      {"ANKREUZFELD", "_KLWAKFR#Klassenfahrt", "true", ron},
      {"ANKREUZFELD", "_KLWAKFR#Klassenfahrt", "false", roff},
      {"ANKREUZFELD", "_KLWAKFR", "yes", roff},  // square and circle take only "true"
      {"ANKREUZFELD", "_KLWAKF#x", "true", on},
      {"ANKREUZFELD", "_KLWAKF#x", "yes", off},
      {"ANKREUZFELD", "X# ", "false", " "},  // a blank keeps the width
      {"ANKREUZFELD", "X# ", "yes", "X"},
      {"ANKREUZFELD", " ja # nein #Feld", "true", "ja"},
      {"ANKREUZFELD", " ja # nein #Feld", "false", "nein"},
  };
  wp::Document doc;
  for (const Case& c : cases) {
    wp::TextObjectLook look;
    EXPECT_TRUE(WPTTextObjectText(doc, object(c.name, c.source, c.params), 0, look));
    EXPECT_EQ(look.text, c.shown) << c.name << " " << c.source << " " << c.params;
    // Only the symbol glyphs above U+2000 must get DejaVu Sans and be present in it; letters and
    // the width-keeping blank are left to the document's font.
    if (c.shown != " " && c.shown.size() == 1 && c.shown.at(0).unicode() > 0x2000) {
      EXPECT_EQ(look.fontFamily, "DejaVu Sans");
      EXPECT_TRUE(QFontMetricsF(QFont(look.fontFamily)).inFont(c.shown.at(0))) << c.name;
    }
  }
  // IsCheckBoxChecked itself accepts 'yes' but compares case-sensitively, so 'True' reads as
  // unchecked.
  EXPECT_TRUE(IsCheckBoxChecked(object("ANKREUZFELD", "", "yes")));
  EXPECT_FALSE(IsCheckBoxChecked(object("ANKREUZFELD", "", "True")));
}

TEST(KLWPT, ComputedTextObjects) {
  wp::Document doc;
  // The file name and the three-word body feed DATEINAME and WORTZAHL.
  doc.setFileName("/tmp/formulare/Zeugnis GS.klwdoc");
  QTextCursor c(doc.body());
  c.insertText("drei kleine Wörter");
  struct Case {
    const char* name;
    QDateTime now;
    QString text;
  };
  // The dates sit on either side of the year and half-year turns. 1 August 2024 and 31 January
  // 2025 both fall in 2024/2025, and 3 February is half-year 2. On 31 January, HALBJAHR12 still
  // gives only '1.'.
  const QDateTime feb(QDate(2025, 2, 3), QTime(8, 5));
  const QDateTime jan(QDate(2025, 1, 31), QTime(17, 45));
  const QDateTime aug(QDate(2024, 8, 1), QTime(0, 0));
  const Case cases[] = {
      {"DATUM", feb, "3.2.2025"},
      {"DATUM_LANG", jan, "31. Januar 2025"},
      {"WOCHENTAG", feb, "Montag"},
      {"ZEIT", feb, "08:05"},
      {"JAHR", feb, "2025"},
      {"MONAT", aug, "August"},
      {"SCHULJAHR", jan, "2024/2025"},
      {"SCHULJAHR", aug, "2024/2025"},
      {"HALBJAHR", feb, "2"},
      {"HALBJAHR", aug, "1"},
      {"HALBJAHR12", feb, "1. und 2."},
      {"HALBJAHR12", jan, "1."},
      {"DATEINAME", feb, "Zeugnis GS.klwdoc"},
      {"NEXTPAGE", feb, "4"},
      {"WORTZAHL", feb, "3"},
      {"SEITENZAHL", feb, "1"},
      {"TEXTBLOCKAUSWAHLFELD", feb, "[TEXTBLOCK auswählen]"},
      {"UNBEKANNT", feb, "gespeichert"},
  };
  for (const Case& k : cases) {
    wp::TextObjectLook look;
    // WPTTextObjectTextAt takes the clock as a parameter, which makes the date cases reproducible.
    // Page index 2 is the third page, hence NEXTPAGE 4, while SEITENZAHL gives the document's
    // single page.
    EXPECT_TRUE(WPTTextObjectTextAt(doc, object(k.name, "", ""), 2, look, k.now));
    EXPECT_EQ(look.text, k.text) << k.name;
  }
  // Two hundred draws only bound RANDOM10 to 1..10 and RANDOM100 to 1..100, inclusive; the spread
  // is not checked.
  for (int i = 0; i < 200; ++i) {
    wp::TextObjectLook look;
    WPTTextObjectText(doc, object("RANDOM10", "", ""), 0, look);
    const int v = look.text.toInt();
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 10);
    WPTTextObjectText(doc, object("RANDOM100", "", ""), 0, look);
    EXPECT_GE(look.text.toInt(), 1);
    EXPECT_LE(look.text.toInt(), 100);
  }
}

TEST(KLWPT, ClickingToggles) {
  wp::Document doc;
  QTextCursor c(doc.body());
  // The params use different vocabularies: on, 0, yes and true.
  doc.insertTextObject(c, "FORMCHECKBOX", "_Check#", "on");
  doc.insertTextObject(c, "FORMCHECKBOX", "_Check#", "0");
  doc.insertTextObject(c, "ANKREUZFELD", "_KLWAKF#Ausflug", "yes");
  doc.insertTextObject(c, "CHECKBOX", "x", "true");
  doc.insertTextObject(c, "DATUM", "", "");
  // objs is a snapshot taken before toggling; the new params are read from a fresh textObjects()
  // call.
  const QList<wp::TextObject> objs = doc.textObjects();
  // Toggling keeps the vocabulary of the value: 'on' becomes 'off' and '0' becomes '1', while
  // 'yes' counts as checked and becomes 'false'.
  EXPECT_TRUE(WPTToggleCheckBox(doc, objs[0]));
  EXPECT_TRUE(WPTToggleCheckBox(doc, objs[1]));
  EXPECT_TRUE(WPTToggleCheckBox(doc, objs[2]));
  EXPECT_TRUE(WPTToggleCheckBox(doc, objs[3], true));  // swallowed, unchanged in the word processor
  // A DATUM object is no check box, so nothing is toggled and false comes back.
  EXPECT_FALSE(WPTToggleCheckBox(doc, objs[4]));
  QList<wp::TextObject> now = doc.textObjects();
  EXPECT_EQ(now[0].params, "off");
  EXPECT_EQ(now[1].params, "1");
  EXPECT_EQ(now[2].params, "false");  // "yes" counted as checked
  EXPECT_EQ(now[3].params, "true");
  // Without the second argument the CHECKBOX object does change, from 'true' to 'false'.
  EXPECT_TRUE(WPTToggleCheckBox(doc, now[3]));
  EXPECT_EQ(doc.textObjects()[3].params, "false");
}

TEST(KLWPT, VariablesFieldNamesAndFiles) {
  wp::Document doc;
  QTextCursor c(doc.body());
  // The same merge field appears twice, yet WPTGetFieldNames reports it once.
  doc.insertField(c, wp::FieldKind::Merge, "Note_DE@zeugnis", "");
  doc.insertField(c, wp::FieldKind::Edit, "Text_MA@zeugnis", "");
  doc.insertField(c, wp::FieldKind::Merge, "Note_DE@zeugnis", "");
  // Clearing the flag first shows that setting a variable, even to an empty value, marks the
  // document modified and creates the entry.
  doc.setModified(false);
  EXPECT_EQ(WPTGetRTFVariable(doc, "HG"), "");
  WPTSetRTFVariable(doc, "HG", "");
  EXPECT_TRUE(doc.isModified());
  EXPECT_TRUE(doc.variables().contains("HG"));
  QStringList names{"alt"};
  // The names are parsed from the saved native bytes and replace the list's old content; the
  // return value counts the distinct names, and empty bytes give 0.
  EXPECT_EQ(WPTGetFieldNames(wp::saveNative(doc), names), 2);
  EXPECT_EQ(names, QStringList({"Note_DE@zeugnis", "Text_MA@zeugnis"}));
  EXPECT_EQ(WPTGetFieldNames(QByteArray(), names), 0);

  test::TempDir dir;
  ASSERT_TRUE(wp::saveFile(doc, dir.file("a.klwdoc")));
  // WPTFileToString returns the file content as text, equal to the saved bytes; a missing file
  // gives an empty string.
  EXPECT_EQ(WPTFileToString(dir.file("a.klwdoc")).toUtf8(), wp::saveNative(doc));
  EXPECT_EQ(WPTFileToString(dir.file("fehlt.klwdoc")), "");
  QFile txt(dir.file("b.txt"));
  ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
  txt.write("Hallo");
  txt.close();
  wp::Document back;
  // Plain text read this way still loads as a native document with body 'Hallo'.
  ASSERT_TRUE(wp::loadNative(back, WPTFileToString(dir.file("b.txt")).toUtf8()));
  EXPECT_EQ(back.body()->toPlainText(), "Hallo");

  // An empty or unknown resource name makes the load return false.
  EXPECT_FALSE(WPTLoadFromResource(doc, ""));
  EXPECT_FALSE(WPTLoadFromResource(doc, "GibtEsNicht"));
  EXPECT_EQ(doc.fields().size(), 3);  // left as it was
}

TEST(KLWPT, VariableDialogSetsTheVariable) {
  test::ScriptedPrompter prompter;
  wp::Document doc;
  // The handler checks it got the variable dialog, fills both line edits by object name and
  // accepts, so the entered value is stored under the entered name.
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "DLGRTFVariableSet");
    d.findChild<QLineEdit*>("edName")->setText("Vorschrift");
    d.findChild<QLineEdit*>("edWert")->setText("Nur mit Füller ausfüllen");
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(DLGRTFVariableSet(doc));
  EXPECT_EQ(doc.variable("Vorschrift"), "Nur mit Füller ausfüllen");
  prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(DLGRTFVariableSet(doc));
}

// The table menus' operations, at the caret or over the selected cells.
TEST(KLWPT, TableOperations) {
  // Builds a 2 by 3 table whose cells hold their row and column digits, so '12' is row 1, column
  // 2.
  const auto tabelle = [](wp::Document& doc) {
    QTextCursor c(doc.body());
    QTextTable* t = doc.insertTable(c, 2, {20, 20, 20});
    for (int r = 0; r < 2; ++r)
      for (int s = 0; s < 3; ++s) t->cellAt(r, s).firstCursorPosition().insertText(QStringLiteral("%1%2").arg(r).arg(s));
    return t;
  };
  // Selects a cell from its first to its last position to read back its whole text.
  const auto text = [](QTextTable* t, int r, int s) {
    QTextCursor a = t->cellAt(r, s).firstCursorPosition();
    a.setPosition(t->cellAt(r, s).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return a.selectedText();
  };
  {
    wp::Document doc;
    QTextTable* t = tabelle(doc);
    QTextCursor c = t->cellAt(0, 1).firstCursorPosition();
    // Copying the caret's row inserts it below: three rows, and row 1 repeats row 0's '02'.
    EXPECT_TRUE(WPTTabellenOperation(c, WPTTabellenOp::ZeileKopieren));
    EXPECT_EQ(t->rows(), 3);
    EXPECT_EQ(text(t, 1, 2), "02");
    c = t->cellAt(2, 0).firstCursorPosition();
    // Row 2 now holds the original second row and is deleted, leaving two rows.
    EXPECT_TRUE(WPTTabellenOperation(c, WPTTabellenOp::ZeilenLoeschen));
    EXPECT_EQ(t->rows(), 2);
    c = t->cellAt(0, 0).firstCursorPosition();
    // Removing column 0 shifts '01' into the first cell.
    EXPECT_TRUE(WPTTabellenOperation(c, WPTTabellenOp::SpaltenLoeschen));
    EXPECT_EQ(t->columns(), 2);
    EXPECT_EQ(text(t, 0, 0), "01");
  }
  {
    wp::Document doc;
    QTextTable* t = tabelle(doc);
    // Two rows of the first column selected, merged vertically.
    QTextCursor c = t->cellAt(0, 0).firstCursorPosition();
    c.setPosition(t->cellAt(1, 0).firstCursorPosition().position(), QTextCursor::KeepAnchor);
    EXPECT_TRUE(WPTTabellenOperation(c, WPTTabellenOp::ZellenVertikal));
    // cellAt on a covered position returns the spanning cell, so row 1 of column 0 reports rowSpan
    // 2; column 1 is untouched.
    EXPECT_EQ(t->cellAt(1, 0).rowSpan(), 2);
    EXPECT_EQ(t->cellAt(0, 1).rowSpan(), 1);
  }
  wp::Document leer;
  QTextCursor ausserhalb(leer.body());
  // A cursor outside any table makes the operation report false.
  EXPECT_FALSE(WPTTabellenOperation(ausserhalb, WPTTabellenOp::ZellenTeilen));
}

TEST(KLWPT, TwipsAndDeviceUnits) {
  // A twip is 1/1440 inch, so 1 cm is 1440 / 2.54 ≈ 566.93, rounded to 567, and 10.5 cm ≈ 5952.76
  // rounds to 5953.
  EXPECT_EQ(CmToTwips(1), 567);
  EXPECT_EQ(CmToTwips(2.54), 1440);
  EXPECT_EQ(CmToTwips(10.5), 5953);
  EXPECT_EQ(CmToTwips(0), 0);
  // TwipsToDevice scales by dpi / 1440: 1440 twips at 300 dpi are 300 device units, and at 1440
  // dpi twips pass through unchanged.
  EXPECT_DOUBLE_EQ(TwipsToDevice(1440, 300), 300);
  EXPECT_DOUBLE_EQ(TwipsToDevice(567, 1440), 567);
}

// Dark pixels in a row or column band of a rendered page.
int darkIn(const QImage& img, const QRect& r) {
  // Counts pixels with lightness below 128; QRect's right() and bottom() are inclusive, hence the
  // <= bounds.
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (img.pixelColor(x, y).lightness() < 128) ++n;
  return n;
}

// Paints only the page marks of an empty document, with its variables taken from vars, onto a
// white A4 image at 100 dpi. Page 0 of 2 and the PDF target are the defaults, and the image is
// returned for pixel checks.
QImage marksOf(const QMap<QString, QString>& vars, const TKLPageMarkOptions& opt = {}, int page = 0,
               wp::PaintTarget target = wp::PaintTarget::Pdf) {
  wp::Document doc;
  for (auto it = vars.cbegin(); it != vars.cend(); ++it) doc.setVariable(it.key(), it.value());
  const double dpi = 100;
  // 21 / 2.54 * 100 = 826.77 rounds to 827 and 29.7 / 2.54 * 100 = 1169.29 rounds to 1169.
  QImage img(qRound(21.0 / 2.54 * dpi), qRound(29.7 / 2.54 * dpi), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  wp::PageInfo info;
  info.index = page;
  info.count = 2;
  info.pageRect = QRectF(0, 0, img.width(), img.height());
  info.dpiX = info.dpiY = dpi;
  info.target = target;
  WPTPaintPageMarks(p, info, doc, opt);
  return img;
}

// Converts centimetres to pixels at marksOf's 100 dpi: cm(10.5) = 413.39, rounded to 413.
int cm(double v) { return qRound(v / 2.54 * 100); }

TEST(KLWPT, FoldAndPunchMarks) {
  // 'abc' is not a number, so the first fold keeps its default, and 20 moves the second fold away
  // from its 21 cm default.
  const QImage img = marksOf({{"FLZMK", "abc;20"}});
  // The first fold mark at the default 10.5 cm, the second at 20 cm, the punch mark at 14.85 cm.
  EXPECT_GT(darkIn(img, QRect(cm(1.05), cm(10.5) - 1, cm(0.2), 3)), 0);
  EXPECT_GT(darkIn(img, QRect(cm(1.05), cm(20) - 1, cm(0.2), 3)), 0);
  // Nothing is drawn at 21 cm once the second field gives 20.
  EXPECT_EQ(darkIn(img, QRect(cm(1.05), cm(21) - 3, cm(0.2), 6)), 0);
  EXPECT_GT(darkIn(img, QRect(cm(0.85), cm(14.85) - 1, cm(0.2), 3)), 0);
  // All marks stay within 1.4 cm of the left edge.
  EXPECT_EQ(darkIn(img, QRect(cm(1.4), 0, img.width() - cm(1.4), img.height())), 0);
  const QImage defaults = marksOf({{"FLZMK", "x"}});
  // 'x' supplies no second field, so the second fold falls back to 21 cm.
  EXPECT_GT(darkIn(defaults, QRect(cm(1.05), cm(21) - 1, cm(0.2), 3)), 0);
}

TEST(KLWPT, FramesAndScreenOnlyMarks) {
  // "RM4" with a missing field uses 0 for it: the bottom edge lies on the page's edge.
  const QImage rm4 = marksOf({{"RM4", "100;200;300"}});
  EXPECT_GT(darkIn(rm4, QRect(cm(1.0) - 1, cm(5), 3, cm(5))), 0);           // left at 1 cm
  EXPECT_GT(darkIn(rm4, QRect(cm(5), cm(2.0) - 1, cm(5), 3)), 0);           // top at 2 cm
  EXPECT_GT(darkIn(rm4, QRect(cm(18.0) - 1, cm(5), 3, cm(5))), 0);          // right 3 cm in
  EXPECT_GT(darkIn(rm4, QRect(cm(1.0) - 1, rm4.height() - 3, 3, 3)), 0);    // left edge runs to the bottom
  TKLPageMarkOptions noRm4;
  noRm4.Rahmen4 = false;
  // With Rahmen4 off, the same RM4 variable draws nothing anywhere on the page.
  EXPECT_EQ(darkIn(marksOf({{"RM4", "100;200;300"}}, noRm4), rm4.rect()), 0);
  // RM with one value, 150, puts the top and the right edge each 1.5 cm in, at y 1.5 cm and x 19.5
  // cm.
  const QImage rm = marksOf({{"RM", "150"}});
  EXPECT_GT(darkIn(rm, QRect(cm(5), cm(1.5) - 1, cm(5), 3)), 0);
  EXPECT_GT(darkIn(rm, QRect(cm(19.5) - 1, cm(5), 3, cm(5))), 0);

  // Counts strongly yellow pixels: red and green above 200, blue below 80.
  auto yellow = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c.red() > 200 && c.green() > 200 && c.blue() < 80) ++n;
      }
    return n;
  };
  // ADF draws yellow only on screen and only on the first page, even with 'x' as its value.
  EXPECT_GT(yellow(marksOf({{"ADF", "x"}}, {}, 0, wp::PaintTarget::Screen)), 0);
  EXPECT_EQ(yellow(marksOf({{"ADF", "2;4,5"}}, {}, 1, wp::PaintTarget::Screen)), 0);  // first page only
  EXPECT_EQ(yellow(marksOf({{"ADF", "2;4,5"}}, {}, 0, wp::PaintTarget::Pdf)), 0);     // screen only
  // The Vorschrift text appears on screen in the bottom 1 cm of a later page, near the left edge,
  // and is left out for the printer.
  const QImage rule = marksOf({{"Vorschrift", "Bitte mit Füller"}}, {}, 1, wp::PaintTarget::Screen);
  EXPECT_GT(darkIn(rule, QRect(0, rule.height() - cm(1.0), cm(6), cm(0.8))), 0);
  EXPECT_EQ(darkIn(marksOf({{"Vorschrift", "Bitte"}}, {}, 1, wp::PaintTarget::Printer), rule.rect()), 0);
}

TEST(KLWPT, BackgroundPictureIsABareFileNameInTheFormOrDataFolder) {
  test::TempDir dir;
  QDir().mkpath(dir.file("form"));
  QDir().mkpath(dir.file("daten"));
  QFile f(dir.file("daten/Hintergrund.bmp"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(test::imageBytes(Qt::black, "BMP", 8, 8));
  f.close();
  TKLPageMarkOptions opt;
  opt.Formularordner = dir.file("form");
  opt.Datenordner = dir.file("daten");
  // Matching ignores case: 'HINTERGRUND.BMP' finds the file, and the returned path keeps its real
  // spelling; the form folder is empty here, so the hit comes from the data folder.
  EXPECT_EQ(WPTHintergrundDatei("HINTERGRUND.BMP", opt), dir.file("daten/Hintergrund.bmp"));
  // Anything but a bare file name is refused: relative and absolute paths, backslashes, '..' and
  // an empty name.
  for (const char* refused : {"../daten/Hintergrund.bmp", "daten/Hintergrund.bmp", "/etc/passwd", "..\\x.bmp", "", ".."})
    EXPECT_EQ(WPTHintergrundDatei(refused, opt), "") << refused;
  EXPECT_EQ(WPTHintergrundDatei("fehlt.bmp", opt), "");

  // HG holds file;left;top;width;height in hundredths of a centimetre. The 8 by 8 black bitmap is
  // therefore stretched over 3 by 4 cm, placed at 1 cm and 2 cm. The check stays 2 pixels inside
  // each edge.
  const QImage img = marksOf({{"HG", "hintergrund.bmp;100;200;300;400"}}, opt);
  EXPECT_EQ(darkIn(img, QRect(cm(1.0) + 2, cm(2.0) + 2, cm(3) - 4, cm(4) - 4)), (cm(3) - 4) * (cm(4) - 4));
  EXPECT_EQ(darkIn(img, QRect(cm(5), cm(7), cm(5), cm(5))), 0);
  // A picture file that does not exist paints nothing.
  EXPECT_EQ(darkIn(marksOf({{"HG", "fehlt.bmp;100;200;300;400"}}, opt), img.rect()), 0);
}

}  // namespace

namespace {

TEST(KLWPT, TableProperties) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText("vor der Tabelle");
  // Column widths of 0 mean no width setting, which reads back as 0.
  QTextTable* t = doc.insertTable(c, 3, {0, 0, 0});
  QTextCursor outside(doc.body());
  // Outside a table every flag is false.
  const TWPTTabelleneigenschaften none = WPTTabelleneigenschaftenLesen(outside);
  EXPECT_FALSE(none.Tabelle);
  EXPECT_FALSE(none.Zelle);

  QTextCursor in = t->cellAt(0, 1).firstCursorPosition();
  const TWPTTabelleneigenschaften alt = WPTTabelleneigenschaftenLesen(in);
  EXPECT_TRUE(alt.Tabelle && alt.Zeile && alt.Zelle);
  EXPECT_EQ(alt.Tabellenbreite, 0);
  EXPECT_EQ(alt.Position, "links");
  EXPECT_EQ(alt.Zellenbreite, 0);
  EXPECT_EQ(alt.Hoehenmodus, "mindestens");
  EXPECT_EQ(alt.Ausrichtung, "oben");

  // No table width before and none entered: the position is not written.
  TWPTTabelleneigenschaften neu = alt;
  neu.Position = "zentriert";
  neu.Zellenbreite = 3.5;
  neu.Zeilenhoehe = 1.25;
  neu.Hoehenmodus = "genau";
  neu.Ausrichtung = "unten";
  doc.setModified(false);
  // Old and new values are passed together so only changed settings are written. The width,
  // height, mode and alignment reach cell (0,1) and row 0 alone, as the 0 read back for cell
  // (0,0)'s width and row 1's height shows.
  WPTTabelleneigenschaftenSchreiben(doc, in, alt, neu);
  EXPECT_TRUE(doc.isModified());
  TWPTTabelleneigenschaften back = WPTTabelleneigenschaftenLesen(in);
  EXPECT_EQ(back.Position, "links");
  EXPECT_DOUBLE_EQ(back.Zellenbreite, 3.5);
  EXPECT_DOUBLE_EQ(back.Zeilenhoehe, 1.25);
  EXPECT_EQ(back.Hoehenmodus, "genau");
  EXPECT_EQ(back.Ausrichtung, "unten");
  EXPECT_EQ(WPTTabelleneigenschaftenLesen(t->cellAt(0, 0).firstCursorPosition()).Zellenbreite, 0);
  EXPECT_EQ(WPTTabelleneigenschaftenLesen(t->cellAt(1, 1).firstCursorPosition()).Zeilenhoehe, 0);

  // A selection of cells in rows 1 and 2: widths of both columns, heights of both rows.
  QTextCursor sel = t->cellAt(1, 0).firstCursorPosition();
  // firstPosition of cell (2,2) ends the selection inside the third row, so it spans rows 1 and 2
  // across all three columns.
  sel.setPosition(t->cellAt(2, 2).firstPosition(), QTextCursor::KeepAnchor);
  const TWPTTabelleneigenschaften a2 = WPTTabelleneigenschaftenLesen(sel);
  TWPTTabelleneigenschaften n2 = a2;
  n2.Zellenbreite = 2;
  n2.Zeilenhoehe = 0.8;
  // With a table width of 12 given, the position 'rechts' is written along with it.
  n2.Tabellenbreite = 12;
  n2.Position = "rechts";
  WPTTabelleneigenschaftenSchreiben(doc, sel, a2, n2);
  // Row 1's three cells all read width 2, one for each selected column.
  for (int col = 0; col < 3; ++col)
    EXPECT_DOUBLE_EQ(WPTTabelleneigenschaftenLesen(t->cellAt(1, col).firstCursorPosition()).Zellenbreite, 2) << col;
  for (int row = 1; row < 3; ++row) {
    const TWPTTabelleneigenschaften r = WPTTabelleneigenschaftenLesen(t->cellAt(row, 0).firstCursorPosition());
    EXPECT_DOUBLE_EQ(r.Zeilenhoehe, 0.8) << row;
    // The mode stays 'mindestens' because n2 kept the mode read from the selection.
    EXPECT_EQ(r.Hoehenmodus, "mindestens");
  }
  const TWPTTabelleneigenschaften whole = WPTTabelleneigenschaftenLesen(in);
  EXPECT_DOUBLE_EQ(whole.Tabellenbreite, 12);
  EXPECT_EQ(whole.Position, "rechts");
  EXPECT_DOUBLE_EQ(whole.Zeilenhoehe, 1.25);  // row 0 had no selected cell

  // 0 removes a setting that was there.
  TWPTTabelleneigenschaften n3 = whole;
  n3.Zellenbreite = 0;
  n3.Tabellenbreite = 0;
  n3.Position = "links";
  WPTTabelleneigenschaftenSchreiben(doc, in, whole, n3);
  const TWPTTabelleneigenschaften cleared = WPTTabelleneigenschaftenLesen(in);
  EXPECT_EQ(cleared.Zellenbreite, 0);
  EXPECT_EQ(cleared.Tabellenbreite, 0);
  EXPECT_EQ(cleared.Position, "links");
}

// The paragraph break options are the ones our page layout follows.
TEST(KLWPT, ParagraphBreakOptionsMoveTextToTheNextPage) {
  test::ScriptedPrompter prompter;
  wp::Document doc;
  QTextCursor c(doc.body());
  // A heading and a paragraph of three lines, the heading at the bottom of the first page.
  c.insertText(QStringLiteral("Abstand"));
  // pageCount() lays the document out first, so the first line's height can be read.
  doc.pageCount();
  const double line = doc.body()->firstBlock().layout()->lineAt(0).height();
  QTextBlockFormat filler;
  filler.setBottomMargin(doc.bodySizeLayout().height() - 2.5 * line);  // room for one and a half lines
  c.setBlockFormat(filler);
  c.insertBlock(QTextBlockFormat());
  const int heading = c.position();
  c.insertText(QStringLiteral("Überschrift"));
  c.insertBlock();
  const int text = c.position();
  c.insertText(QStringLiteral("eins") + QChar::LineSeparator + "zwei" + QChar::LineSeparator + "drei");
  // With that margin the heading's one line still fits on page 0 while the three lines after it do
  // not.
  ASSERT_EQ(doc.pageOfPosition(text), 1);
  ASSERT_EQ(doc.pageOfPosition(heading), 0);
  QTextCursor at(doc.body());
  at.setPosition(heading);
  // The handler ticks keep-with-next and accepts through d.accept(), returning d.result() so the
  // dialog's own accept path runs.
  prompter.modal([](QDialog& d) {
    d.findChild<QCheckBox*>("cbAKKeepN")->setChecked(true);
    d.accept();
    return d.result();
  });
  ASSERT_TRUE(DLGAbsatzkontrolle(doc, at));
  // Keep-with-next pulls the heading onto page 1, beside its paragraph, and the flag is stored on
  // the heading block.
  EXPECT_EQ(doc.pageOfPosition(heading), 1);
  EXPECT_TRUE(doc.body()->findBlock(heading).blockFormat().boolProperty(wp::KeepWithNextProperty));
  // Widow and orphan control of the dialog is the document's switch.
  prompter.modal([](QDialog& d) {
    d.findChild<QCheckBox*>("cbAKOrphans")->setChecked(true);
    d.findChild<QCheckBox*>("cbAKKeepN")->setChecked(false);
    d.accept();
    return d.result();
  });
  // With keep-with-next cleared the heading returns to page 0; widow and orphan control alone does
  // not move it.
  ASSERT_TRUE(DLGAbsatzkontrolle(doc, at));
  EXPECT_TRUE(doc.widowControl());
  EXPECT_EQ(doc.pageOfPosition(heading), 0);
}

}  // namespace
