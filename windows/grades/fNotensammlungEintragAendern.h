#pragma once
// The dialogs that change one entry of the grade collection, opened by TKLNotensammlung::DLGANoteEdit
// for klNotensammlung->ANote: the grade dialog (grade, course, remark, subject name) and the text
// dialog (the report-card text). Both work on a copy of the entry and write it back only through
// AddANote when closed with "Schließen" after a change; an entry of another half-year (archive) or of
// a locked pupil is shown but cannot be changed. A refused save keeps the dialog and what was typed.

#include <QDialog>

#include "grades/KLNotensammlung.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class TfrmTBSelectZeugnis;

class TfrmNotensammlungEintragAendern : public QDialog {
  Q_OBJECT

 public:
  // True when the entry was written.
  bool Execute();

  QLabel* lbSchueler;
  QLabel* lbFach;
  QLabel* lbArchiv;
  QWidget* pnDaten;
  QPushButton* btDelete;
  QPushButton* btOK;

 protected:
  explicit TfrmNotensammlungEintragAendern(QWidget* parent);
  void done(int r) override;
  // Writes a changed entry on OK; false, with the reason shown and the dialog open, when that failed.
  bool Schliessen(int r);
  // Fills the controls from FNote.
  virtual void Laden() = 0;
  // Takes the controls into FNote; false when nothing was changed.
  virtual bool Uebernehmen() = 0;
  // Checks what was typed before it is taken; false (refused, or not confirmed) keeps the dialog open.
  virtual bool EingabenPruefen() { return true; }
  // The entry cannot be changed here.
  bool Gesperrt() const { return FArchiv || FGesperrt; }

  TKLNote FNote;
  bool FModified = false;

 private:
  bool FArchiv = false;
  bool FGesperrt = false;
  bool FGespeichert = false;
};

class TfrmNotensammlungEintragAendernNote : public TfrmNotensammlungEintragAendern {
  Q_OBJECT

 public:
  explicit TfrmNotensammlungEintragAendernNote(QWidget* parent = nullptr);

  QLineEdit* eNote;
  QComboBox* eKurs;
  QLineEdit* eAnmerkung;
  QComboBox* eFachName;

 protected:
  void Laden() override;
  bool Uebernehmen() override;
  bool EingabenPruefen() override;

 private:
  void Loeschen();
  bool FLoading = false;
  QString FKursbezeichnungen;  // the courses of the entry's subject
};

class TfrmNotensammlungEintragAendernText : public TfrmNotensammlungEintragAendern {
  Q_OBJECT

 public:
  explicit TfrmNotensammlungEintragAendernText(QWidget* parent = nullptr);

  QTextEdit* eText_WP;
  QPushButton* btTextbau;
  QPushButton* btVNText;
  // The text-module picker, while this dialog has one open.
  TfrmTBSelectZeugnis* TBSelect() const { return FTBSelect; }

 protected:
  void Laden() override;
  bool Uebernehmen() override;
  void done(int r) override;

 private:
  bool TextKey(QKeyEvent* AEvent);
  void Textbausteine();
  void HideTBSelect();
  void Vorhalbjahr();
  void Loeschen();
  void SchriftZuruecksetzen();

  TfrmTBSelectZeugnis* FTBSelect = nullptr;
  bool FFormatiert = false;  // the text is formatted (RTF) and is stored so again
  bool FLoading = false;
};

// The dialog of klNotensammlung->ANote over AParent, the text dialog when AText; true when written.
// This is the grade store's NotensammlungEintragDialog.
bool NotensammlungEintragAendern(QWidget* AParent, bool AText);
