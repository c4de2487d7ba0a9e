// The word processor's paragraph dialogs driven through their controls: tabs, symbol, frame and
// shading, numbering, styles.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include "platform/wp/Dialogs.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "platform/wp/Output.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

// Two paragraphs, the cursor over both.
QTextCursor twoParagraphs(wp::Document& doc) {
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Erster Absatz"));
  c.insertBlock();
  c.insertText(QStringLiteral("Zweiter Absatz"));
  // Position 2 lies inside "Erster Absatz" (positions 0 to 13), and position 20 lies inside
  // "Zweiter Absatz", which starts at 14 after the block separator. So the selection touches both
  // paragraphs without covering either one whole.
  c.setPosition(2);
  c.setPosition(20, QTextCursor::KeepAnchor);
  return c;
}

template <typename W>
W* child(QDialog& d, const char* name) {
  // A missing widget is reported under its object name, but the test keeps running and the caller
  // gets nullptr.
  W* w = d.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

void choose(QDialog& d, const char* combo, const QString& text) {
  auto* c = child<QComboBox>(d, combo);
  // findText gives -1 for a text the combo does not offer, and setCurrentIndex(-1) clears the
  // choice. The check below therefore catches a misspelt or missing entry.
  c->setCurrentIndex(c->findText(text));
  EXPECT_GE(c->currentIndex(), 0) << text.toStdString();
}

// After accept() the result is QDialog::Accepted. Each scripted callback hands that value back as
// the dialog's outcome.
int accept(QDialog& d) {
  d.accept();
  return d.result();
}

// Converts layout units to centimetres at 2.54 cm per inch. For example, a position equal to
// layoutDpi() gives 2.54.
double cm(double layout) { return layout * 2.54 / wp::layoutDpi(); }

TEST(WpDialogs, TabStopsOfTheSelectedParagraphs) {
  test::ScriptedPrompter prompter;
  wp::Document doc;
  QTextCursor c = twoParagraphs(doc);
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "dlgTabulator");
    auto set = [&](double pos, const QString& kind) {
      child<QDoubleSpinBox>(d, "edPosition")->setValue(pos);
      choose(d, "cbArt", kind);
      child<QPushButton>(d, "btSetzen")->click();
    };
    set(5, "Links");
    set(2.5, "Rechts");
    set(7, "Dezimal");
    set(5, "Zentriert");  // the same place: the kind changes
    auto* list = child<QListWidget>(d, "lbTabs");
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "2,50 cm  Rechts");
    // Row 2 is the 7 cm decimal stop, so two stops remain.
    list->setCurrentRow(2);
    child<QPushButton>(d, "btLoeschen")->click();
    return accept(d);
  });
  ASSERT_TRUE(wp::tabsDialog(c));
  // The accepted dialog wrote the same stops into both selected paragraphs.
  for (const QTextBlock& b : {doc.body()->firstBlock(), doc.body()->lastBlock()}) {
    const QList<QTextOption::Tab> tabs = b.blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 2);
    // The stop travels from cm to layout units and back, so only near-equality is checked.
    EXPECT_NEAR(cm(tabs[0].position), 2.5, 1e-9);
    EXPECT_EQ(tabs[0].type, QTextOption::RightTab);
    EXPECT_NEAR(cm(tabs[1].position), 5, 1e-9);
    EXPECT_EQ(tabs[1].type, QTextOption::CenterTab);
  }
  // The dialog shows the paragraph's tabs; cancelling changes nothing, "Alle löschen" empties.
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(child<QListWidget>(d, "lbTabs")->count(), 2);
    // "Alle löschen" empties the list, but the rejection below discards that. tabsDialog then
    // reports false and both stops stay.
    child<QPushButton>(d, "btAlleLoeschen")->click();
    d.reject();
    return d.result();
  });
  EXPECT_FALSE(wp::tabsDialog(c));
  EXPECT_EQ(doc.body()->firstBlock().blockFormat().tabPositions().size(), 2);
  prompter.modal([](QDialog& d) {
    child<QPushButton>(d, "btAlleLoeschen")->click();
    return accept(d);
  });
  ASSERT_TRUE(wp::tabsDialog(c));
  EXPECT_TRUE(doc.body()->lastBlock().blockFormat().tabPositions().isEmpty());
}

int gridCount(QDialog& d) {
  int n = 0;
  auto* grid = child<QTableWidget>(d, "tbZeichen");
  // Only cells holding an item count. Empty cells offer no character.
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int col = 0; col < grid->columnCount(); ++col)
      if (grid->item(r, col)) ++n;
  return n;
}

TEST(WpDialogs, SymbolsComeFromTheGlyphsOfAnInstalledFont) {
  test::ScriptedPrompter prompter;
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextCharFormat base;
  base.setFontFamilies({QStringLiteral("Liberation Serif")});
  c.insertText(QStringLiteral("Ja "), base);
  int dejaVu = 0, liberation = 0;
  prompter.modal([&](QDialog& d) {
    EXPECT_EQ(d.objectName(), "dlgSymbol");
    // The same block is counted in two fonts. The grid is rebuilt from the glyphs of whichever
    // font is current.
    choose(d, "cbBereich", "Dingbats");
    child<QFontComboBox>(d, "cbSchrift")->setCurrentFont(QFont(QStringLiteral("Liberation Sans")));
    liberation = gridCount(d);
    child<QFontComboBox>(d, "cbSchrift")->setCurrentFont(QFont(QStringLiteral("DejaVu Sans")));
    dejaVu = gridCount(d);
    choose(d, "cbBereich", "Verschiedene Symbole");
    auto* grid = child<QTableWidget>(d, "tbZeichen");
    for (int r = 0; r < grid->rowCount(); ++r)
      for (int col = 0; col < grid->columnCount(); ++col)
        if (grid->item(r, col) && grid->item(r, col)->data(Qt::UserRole).toUInt() == 0x2611) grid->setCurrentCell(r, col);
    // The label shows the code point in hex, then the character itself.
    EXPECT_EQ(child<QLabel>(d, "lbZeichen")->text(), QStringLiteral("U+2611  ☑"));
    return accept(d);
  });
  ASSERT_TRUE(wp::symbolDialog(c));
  // A font without the block offers fewer characters than one that has it.
  EXPECT_GT(dejaVu, liberation);
  EXPECT_EQ(doc.body()->toPlainText(), QStringLiteral("Ja ☑"));
  QTextCursor at(doc.body());
  // charFormat() reads the character before the cursor, so position 4 gives the symbol inserted at
  // index 3. The symbol carries the font last chosen in the dialog.
  at.setPosition(4);
  EXPECT_EQ(at.charFormat().fontFamilies().toStringList(), QStringList{"DejaVu Sans"});
  // Text typed after the symbol reverts to the paragraph's font. The symbol's font is not left on
  // the cursor.
  c.insertText(QStringLiteral("!"));
  at.setPosition(5);
  EXPECT_EQ(at.charFormat().fontFamilies().toStringList(), QStringList{"Liberation Serif"});
  // Nothing chosen: nothing inserted.
  prompter.modal([](QDialog& d) {
    // With no current cell, accepting inserts nothing and symbolDialog reports false.
    child<QTableWidget>(d, "tbZeichen")->setCurrentItem(nullptr);
    return accept(d);
  });
  EXPECT_FALSE(wp::symbolDialog(c));
  EXPECT_EQ(doc.body()->toPlainText(), QStringLiteral("Ja ☑!"));
}

TEST(WpDialogs, FrameAndShadingArePaintedAndKept) {
  test::ScriptedPrompter prompter;
  wp::Document doc;
  QTextCursor c = twoParagraphs(doc);
  // This unframed rendering is the reference that the final comparison must match pixel for pixel.
  const QImage plain = wp::renderPage(doc, 0, 96);
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "dlgRahmen");
    child<QCheckBox>(d, "cbOben")->setChecked(true);
    child<QCheckBox>(d, "cbUnten")->setChecked(true);
    child<QDoubleSpinBox>(d, "edBreite")->setValue(1.5);
    choose(d, "cbFarbe", "Rot");
    choose(d, "cbSchattierung", "Grau 10 %");
    return accept(d);
  });
  ASSERT_TRUE(wp::borderDialog(c));
  const QTextBlockFormat bf = doc.body()->lastBlock().blockFormat();
  const wp::Border border = wp::Border::of(bf);
  // The side flags form a bitmask: top is 1 and bottom is 4, giving 5.
  EXPECT_EQ(border.sides, 1 | 4);
  EXPECT_DOUBLE_EQ(border.widthPt, 1.5);
  EXPECT_EQ(border.color, QColor(0xc0, 0, 0));
  // "Grau 10 %" gives 0xe6, which is 230, about 90 % of 255 per channel.
  EXPECT_EQ(bf.background().color(), QColor(0xe6, 0xe6, 0xe6));
  // The lines are drawn on the page (Qt's layout has no paragraph frames).
  const QImage framed = wp::renderPage(doc, 0, 96);
  int red = 0;
  // Only the top quarter of the page is scanned, where the two paragraphs lie. A red above 150
  // with a green below 80 matches the 0xc0 lines but not black text or the grey shading, whose
  // green is 230.
  for (int y = 0; y < framed.height() / 4; ++y)
    for (int x = 0; x < framed.width(); ++x)
      if (framed.pixelColor(x, y).red() > 150 && framed.pixelColor(x, y).green() < 80) ++red;
  EXPECT_GT(red, 100);
  wp::Document copy;
  // The border property survives copyDocument on the first paragraph as well as the last.
  wp::copyDocument(copy, doc);
  EXPECT_EQ(wp::Border::of(copy.body()->firstBlock().blockFormat()).sides, 5);

  // The dialog shows what the paragraph has; unticked and "Keine" remove frame and shading.
  prompter.modal([](QDialog& d) {
    EXPECT_TRUE(child<QCheckBox>(d, "cbOben")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(d, "cbLinks")->isChecked());
    EXPECT_EQ(child<QComboBox>(d, "cbSchattierung")->currentText(), "Grau 10 %");
    EXPECT_EQ(child<QComboBox>(d, "cbFarbe")->currentText(), "Rot");
    // Unticking the two sides that are ticked leaves no side at all.
    for (const char* n : {"cbOben", "cbUnten"}) child<QCheckBox>(d, n)->setChecked(false);
    choose(d, "cbSchattierung", "Keine");
    return accept(d);
  });
  ASSERT_TRUE(wp::borderDialog(c));
  // With no side and "Keine", both properties are removed rather than stored as zero. That is why
  // the page renders exactly like the unframed reference.
  EXPECT_FALSE(doc.body()->firstBlock().blockFormat().hasProperty(wp::BorderProperty));
  EXPECT_FALSE(doc.body()->firstBlock().blockFormat().hasProperty(QTextFormat::BackgroundBrush));
  EXPECT_EQ(wp::renderPage(doc, 0, 96), plain);
}

TEST(WpDialogs, NumberingAndBullets) {
  test::ScriptedPrompter prompter;
  wp::Document doc;
  QTextCursor c = twoParagraphs(doc);
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "dlgNummerierung");
    EXPECT_EQ(child<QComboBox>(d, "cbArt")->currentText(), "Keine");
    choose(d, "cbArt", "1. 2. 3.");
    return accept(d);
  });
  ASSERT_TRUE(wp::numberingDialog(c));
  const QTextBlock first = doc.body()->firstBlock(), last = doc.body()->lastBlock();
  ASSERT_NE(first.textList(), nullptr);
  // Both paragraphs join one list, so they are numbered 1. and 2.
  EXPECT_EQ(first.textList(), last.textList());
  EXPECT_EQ(first.textList()->itemText(first), "1.");
  EXPECT_EQ(last.textList()->itemText(last), "2.");
  // Another kind changes the list; "Keine" takes the paragraphs out of it.
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(child<QComboBox>(d, "cbArt")->currentText(), "1. 2. 3.");
    choose(d, "cbArt", "I. II. III.");
    return accept(d);
  });
  ASSERT_TRUE(wp::numberingDialog(c));
  // Only the list's numbering kind changes. The second paragraph stays item two, now shown as
  // "II.".
  EXPECT_EQ(doc.body()->lastBlock().textList()->itemText(doc.body()->lastBlock()), "II.");
  prompter.modal([](QDialog& d) {
    choose(d, "cbArt", "Keine");
    return accept(d);
  });
  ASSERT_TRUE(wp::numberingDialog(c));
  EXPECT_EQ(doc.body()->firstBlock().textList(), nullptr);
  EXPECT_EQ(doc.body()->lastBlock().textList(), nullptr);
}

TEST(WpDialogs, StylesAreAppliedMadeAndRedefined) {
  test::ScriptedPrompter prompter;
  wp::Document doc;
  QTextCursor c = twoParagraphs(doc);
  // This cursor sits at the start of the last block, so the styles dialog affects only the second
  // paragraph.
  QTextCursor second(doc.body()->lastBlock());
  auto pick = [&](const QString& name) {
    prompter.modal([name](QDialog& d) {
      EXPECT_EQ(d.objectName(), "dlgStilvorlagen");
      auto* list = child<QListWidget>(d, "lbStile");
      // findItems returns an empty list for an unknown name. value(0) then yields nullptr, which
      // clears the selection.
      list->setCurrentItem(list->findItems(name, Qt::MatchExactly).value(0));
      return accept(d);
    });
  };
  pick(QStringLiteral("Überschrift 1"));
  ASSERT_TRUE(wp::stylesDialog(doc, second));
  QTextCursor at(doc.body()->lastBlock());
  // Stepping one character in makes charFormat() read the paragraph's first character rather than
  // the format at the block start.
  at.movePosition(QTextCursor::NextCharacter);
  EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(at.charFormat().fontPointSize(), 16);
  EXPECT_TRUE(at.blockFormat().boolProperty(wp::KeepWithNextProperty));
  EXPECT_EQ(at.blockFormat().stringProperty(wp::StyleNameProperty), QStringLiteral("Überschrift 1"));
  // Applying a built-in style does not give the document styles of its own.
  EXPECT_FALSE(doc.hasOwnStyles());
  // Back to "Standard": the heading's attributes go again.
  pick(QStringLiteral("Standard"));
  ASSERT_TRUE(wp::stylesDialog(doc, second));
  at = QTextCursor(doc.body()->lastBlock());
  at.movePosition(QTextCursor::NextCharacter);
  EXPECT_NE(at.charFormat().fontWeight(), QFont::Bold);
  // The point size is removed, not reset, so the paragraph falls back to the document default.
  EXPECT_FALSE(at.charFormat().hasProperty(QTextFormat::FontPointSize));
  EXPECT_FALSE(at.blockFormat().hasProperty(wp::KeepWithNextProperty));

  // A style made from the first paragraph's look, given to both.
  QTextCursor first(doc.body()->firstBlock());
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  first.mergeBlockFormat(centred);
  // BlockUnderCursor selects the whole paragraph, so the italic reaches all of its characters.
  first.select(QTextCursor::BlockUnderCursor);
  QTextCharFormat italic;
  italic.setFontItalic(true);
  first.mergeCharFormat(italic);
  first.clearSelection();
  c.setPosition(20);
  // The anchor and position are swapped, so the caret now ends in the first paragraph. "Neu" takes
  // its look from there, while the selection still spans both paragraphs.
  c.setPosition(2, QTextCursor::KeepAnchor);  // the caret in the first paragraph
  prompter.modal([](QDialog& d) {
    child<QLineEdit>(d, "edName")->setText(QStringLiteral("Bemerkung"));
    child<QPushButton>(d, "btNeu")->click();
    EXPECT_EQ(child<QListWidget>(d, "lbStile")->currentItem()->text(), "Bemerkung");
    return accept(d);
  });
  // The new style goes to every selected paragraph. The second one becomes centred and italic like
  // the first.
  ASSERT_TRUE(wp::stylesDialog(doc, c));
  EXPECT_TRUE(doc.hasOwnStyles());
  EXPECT_EQ(doc.body()->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  at = QTextCursor(doc.body()->lastBlock());
  at.movePosition(QTextCursor::NextCharacter);
  EXPECT_TRUE(at.charFormat().fontItalic());

  // Taking a changed paragraph into the style changes every paragraph of that style.
  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  first = QTextCursor(doc.body()->firstBlock());
  // Only the first paragraph is changed directly. The second follows once the style is redefined.
  first.mergeBlockFormat(right);
  prompter.modal([](QDialog& d) {
    auto* list = child<QListWidget>(d, "lbStile");
    EXPECT_EQ(list->currentItem()->text(), "Bemerkung");  // the paragraph's own style is selected
    // "Übernehmen" redefines the selected style from the paragraph's current look.
    child<QPushButton>(d, "btUebernehmen")->click();
    return accept(d);
  });
  ASSERT_TRUE(wp::stylesDialog(doc, first));
  EXPECT_EQ(doc.body()->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

  // The document's own styles are kept in our format; deleting one keeps "Standard".
  wp::Document copy;
  wp::copyDocument(copy, doc);
  QStringList names;
  for (const wp::Style& s : copy.styles()) names << s.name;
  EXPECT_TRUE(names.contains("Bemerkung"));
  // Comparing the saved native text shows the copy lost nothing. Converting to std::string makes a
  // failure message readable.
  EXPECT_EQ(wp::saveNative(copy).toStdString(), wp::saveNative(doc).toStdString());
  prompter.modal([](QDialog& d) {
    auto* list = child<QListWidget>(d, "lbStile");
    list->setCurrentRow(0);
    // Row 0 holds "Standard", and deleting it leaves the entry in place.
    child<QPushButton>(d, "btLoeschen")->click();
    EXPECT_EQ(list->item(0)->text(), "Standard");
    list->setCurrentItem(list->findItems("Bemerkung", Qt::MatchExactly).value(0));
    child<QPushButton>(d, "btLoeschen")->click();
    EXPECT_TRUE(list->findItems("Bemerkung", Qt::MatchExactly).isEmpty());
    // Rejecting discards both deletions, so the document keeps as many styles as the copy made
    // before.
    d.reject();
    return d.result();
  });
  EXPECT_FALSE(wp::stylesDialog(doc, first));
  EXPECT_EQ(doc.styles().size(), copy.styles().size());
}

TEST(WpDialogs, HeaderAndFooterDistances) {
  test::ScriptedPrompter prompter;
  wp::Document doc;
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "dlgKopfFuss");
    // The spin boxes work in centimetres, and the default distance is 1 cm.
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(d, "edKopfAbstand")->value(), 1);
    child<QDoubleSpinBox>(d, "edKopfAbstand")->setValue(1.5);
    child<QDoubleSpinBox>(d, "edFussAbstand")->setValue(0.8);
    child<QCheckBox>(d, "cbErsteSeite")->setChecked(true);
    return accept(d);
  });
  ASSERT_TRUE(wp::headerFooterDialog(doc));
  // 1.5 cm and 0.8 cm are stored as 15 mm and 8 mm.
  EXPECT_DOUBLE_EQ(doc.pageSetup().headerMm, 15);
  EXPECT_DOUBLE_EQ(doc.pageSetup().footerMm, 8);
  EXPECT_TRUE(doc.pageSetup().differentFirstPage);
  EXPECT_TRUE(doc.isModified());
  // The first page's header area starts at the new 15 mm distance, converted to layout units.
  EXPECT_NEAR(doc.partRect(wp::Part::Header, 0).top(), wp::mmToLayout(15), 1e-9);
}

}  // namespace
