#pragma once
// The small dialogs of word-processor documents and their launchers: the choice text (a link whose
// target lists the choices), the paragraph break options, the form background and page frame, and
// the table properties. Each launcher runs its dialog once through the prompt seam.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QTextCursor;
namespace wp {
class Document;
class PageView;
}

// Block properties of the paragraph break options (kept in our format with the paragraph).
constexpr int WPTKeepWithNextProperty = 0x100000 + 0x51;
constexpr int WPTKeepTogetherProperty = 0x100000 + 0x52;
// Widow and orphan avoidance of the whole document (a property of the body's root frame).
constexpr int WPTWidowControlProperty = 0x100000 + 0x53;

// The choices of a choice text: items separated by commas or blanks; double quotes hold an item
// with commas or blanks.
QStringList WPTAuswahltextListe(const QString& ALink);

class TfrmKLWPTHyperlink : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKLWPTHyperlink(QWidget* parent = nullptr);
  bool execute();  // true on OK with both edits filled
  QLineEdit* edLinkText;
  QLineEdit* edLinkURL;
  QString LinkText, LinkURL;
};
// Inserts a choice text at the caret: the standard text, linked to the choices. True when inserted.
bool DLGAuswahltextInsert(wp::Document& ADoc, QTextCursor& ACursor);

class TfrmKLWPTAbsatzkontrolle : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKLWPTAbsatzkontrolle(QWidget* parent = nullptr);
  bool execute(wp::Document& ADoc, const QTextCursor& ACursor);
  QCheckBox* cbAKOrphans;
  QCheckBox* cbAKKeepN;
  QCheckBox* cbAKKeep;
};
bool DLGAbsatzkontrolle(wp::Document& ADoc, const QTextCursor& ACursor);

class TfrmKLWPTWatermark : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKLWPTWatermark(QWidget* parent = nullptr);
  // Edits the document variables "HG" (background picture) and "RM4" (page frame). True on OK.
  bool Execute(wp::Document& ADoc, const QString& AImageDir);
  // Picture files the page painting can draw, without folder: the document's folder, then AImageDir.
  static QStringList Bilddateien(const QString& ADokOrdner, const QString& AImageDir);

  QComboBox* eWasserzeichenFile;
  QLineEdit* eWasserzeichenX;
  QLineEdit* eWasserzeichenY;
  QLineEdit* eWasserzeichenB;
  QLineEdit* eWasserzeichenH;
  QCheckBox* eWasserzeichenScreen;
  QSpinBox* eRahmenLinks;
  QSpinBox* eRahmenOben;
  QSpinBox* eRahmenRechts;
  QSpinBox* eRahmenUnten;
  QSpinBox* eRahmenBreite;
};
bool DLGWatermark(wp::Document& ADoc, const QString& AImageDir);

class TfrmKLWPTTabelleneigenschaften : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKLWPTTabelleneigenschaften(QWidget* parent = nullptr);
  bool execute();
  QDoubleSpinBox* eRowHeight;
  QComboBox* cbRowheightFormat;
  QDoubleSpinBox* eCellWidth;
  QComboBox* cbVertAlign;
  QDoubleSpinBox* eTableWidth;
  QComboBox* cbTableBoxAlign;
};
// Shows the properties of the table at the caret and writes back what changed. False outside a
// table and on cancel.
bool DLGTabelleneigenschaften(wp::Document& ADoc, const QTextCursor& ACursor);
