#pragma once
// Every "save as" of a document window: a format that cannot hold all of the document (here a
// picture and a merge field) names what is lost and asks; Enter takes "Abbrechen" and writes nothing,
// "Trotzdem speichern" writes. Our own format asks nothing.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextCursor>
#include <functional>

#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

namespace test {

// A picture and a merge field at the end of the document's body.
inline void addPictureAndField(wp::Document& doc) {
  QTextCursor c(doc.body());
  c.movePosition(QTextCursor::End);
  doc.insertImage(c, imageBytes(Qt::red, "PNG", 30, 20), QSizeF(30, 20));
  doc.insertField(c, wp::FieldKind::Merge, "Name@schueler", "Adler");
}

// save runs the window's command whose save dialog the prompter answers with the next file.
inline void expectFormatQuestion(ScriptedPrompter& prompter, const TempDir& dir, const std::function<void()>& save,
                                 const QString& nativeName) {
  for (const QString ext : {"rtf", "htm", "txt"}) {
    const QString file = dir.file("frage." + ext);
    QFile::remove(file);
    prompter.file(file).enter();
    save();
    const ui::Shown question = prompter.last();
    EXPECT_EQ(question.kind, "task") << ext.toStdString();
    EXPECT_EQ(question.defaultButton, ui::mrCustom2) << ext.toStdString();  // "Abbrechen"
    EXPECT_TRUE(question.content.contains("frage." + ext)) << question.content.toStdString();
    EXPECT_TRUE(question.content.contains("Serienbrief- und Eingabefelder")) << question.content.toStdString();
    EXPECT_EQ(question.content.contains("alle Bilder"), ext == "txt") << question.content.toStdString();
    EXPECT_FALSE(QFile::exists(file)) << ext.toStdString();

    prompter.file(file).button(ui::mrCustom1);  // "Trotzdem speichern"
    save();
    EXPECT_TRUE(QFile::exists(file)) << ext.toStdString();
    wp::Document back;
    ASSERT_TRUE(wp::loadFile(back, file)) << ext.toStdString();
    EXPECT_TRUE(back.body()->toPlainText().contains("Adler")) << ext.toStdString();
    // The picture is there again, but in plain text.
    EXPECT_EQ(back.imageNames().size(), ext == "txt" ? 0 : 1) << ext.toStdString();
  }
  const int shown = int(prompter.shown().size());
  prompter.file(dir.file(nativeName));
  save();
  EXPECT_EQ(int(prompter.shown().size()), shown + 1);  // the save dialog only
  EXPECT_TRUE(QFile::exists(dir.file(nativeName)));
}

}  // namespace test
