#pragma once
// Text-module tests: an encrypted data file created through the wizard (with the sample modules, which
// the tests remove unless they look at them), the store bound to it, and helpers to fill and read
// table Textbausteine and to answer the import and export dialogs.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "tests/core/DataFixture.h"
#include "texts/KLTextbau.h"

namespace test {

class TextbauFixture : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    if (keepSamples_) return;
    klTextbausteine->DeleteAll(-1);
    klTextbausteine->ASammlungID = 1;
  }

  // Inserts a module as another installation or an old version would have left it.
  static void add(int sammlung, const QString& code, const QString& text, const QString& bereich = {},
                  int wertung = 0, bool mark = false) {
    db::Query q(&dmData->DBConnection,
                "INSERT INTO Textbausteine (SammlungID, GruppeID, KZ, Text, Fachbereich, Wertung, M) "
                "VALUES (:S, 0, :KZ, :T, :F, :W, :M)");
    q.setParam("S", sammlung);
    q.setParam("KZ", code);
    q.setParam("T", text);
    q.setParam("F", bereich);
    q.setParam("W", wertung);
    q.setParam("M", mark);
    ASSERT_TRUE(q.execute());
  }

  // Every module as "Sammlung|KZ|Text|Fachbereich|Wertung", ordered by collection and code.
  static QStringList modules() {
    db::Query q(&dmData->DBConnection,
                "SELECT SammlungID, KZ, Text, Fachbereich, Wertung FROM Textbausteine ORDER BY SammlungID, KZ, ID");
    return joinedRows(q);
  }

  static int count() { return klTextbausteine->TBAnzahl(); }

  // Answers the import dialog: collection number (empty keeps the file's), subject area, delete first.
  static std::function<int(QDialog&)> importDialog(const QString& nummer, const QString& bereich = {},
                                                   bool loeschen = false) {
    return [=](QDialog& d) {
      EXPECT_EQ(d.objectName(), "frmDLGTBImport");
      child<QLineEdit>(d, "eBausteinsammlungID")->setText(nummer);
      if (!bereich.isEmpty()) child<QComboBox>(d, "cbFachbereich")->setEditText(bereich);
      child<QCheckBox>(d, "cbDeleteEigeneBausteine")->setChecked(loeschen);
      child<QPushButton>(d, "btnWeiter")->click();
      return d.result();
    };
  }

  // Answers the export dialog with the selection; the file comes from the save dialog's answer.
  static std::function<int(QDialog&)> exportDialog(const QString& sammlung = "<alle>",
                                                   const QString& bereich = "<alle>", const QString& wertung = "<alle>",
                                                   bool nurMarkierte = false) {
    return [=](QDialog& d) {
      EXPECT_EQ(d.objectName(), "frmDLGTBExport");
      auto pick = [&d](const char* name, const QString& text) {
        auto* cb = child<QComboBox>(d, name);
        const int i = cb->findText(text);
        EXPECT_GE(i, 0) << name << " " << text.toStdString();
        cb->setCurrentIndex(i);
      };
      pick("cbSammlung", sammlung);
      pick("cbFachbereich", bereich);
      pick("cbWertung", wertung);
      child<QCheckBox>(d, "cbTBMark")->setChecked(nurMarkierte);
      child<QPushButton>(d, "btnSpeichern")->click();
      return d.result();
    };
  }

  // Exports with the dialog's answers into file.
  bool exportTo(const QString& file, const std::function<int(QDialog&)>& dialog = exportDialog()) {
    prompter.modal(dialog).file(file).button(ui::mrOk);  // the outcome: how many were written
    return klTextbausteine->ExportFile();
  }
  // Imports file with the dialog's answers.
  bool importFrom(const QString& file, const std::function<int(QDialog&)>& dialog) {
    prompter.modal(dialog).button(ui::mrOk);  // the outcome: how many were read
    return klTextbausteine->ImportFile(file);
  }

  // Exports every module into file, empties the table and reads the file back into collection nummer
  // (empty: the file's own).
  void roundTrip(const QString& file, const QString& nummer) {
    ASSERT_TRUE(exportTo(file));
    klTextbausteine->DeleteAll(-1);
    ASSERT_TRUE(importFrom(file, importDialog(nummer)));
  }

  bool keepSamples_ = false;
};

}  // namespace test
