#pragma once
// The date field of every window: "dd.mm.yyyy" with a calendar, and a date typed the way it is read.
// Qt's own date field drops or scrambles typed digits unless exactly one part is selected; this one
// takes what is typed like a plain entry: a click or a typed "." selects the part at the cursor, two
// digits of day or month go on to the next part, and the text is read as a whole when the entry is
// left or Enter is pressed. Keys that make a whole date by themselves are that date, wherever in the
// shown one the typing began. A text that is no date gives the shown date back.

#include <QDate>
#include <QDateEdit>
#include <functional>

namespace ui {

class DateEdit : public QDateEdit {
 public:
  explicit DateEdit(QWidget* parent = nullptr);

  // Reads the typed text; returns false, with the shown date restored, when it is no date.
  bool commitTyped();

  // How typed text becomes a date; the program installs its lenient entry. Without one, German
  // dates "d.m.yyyy" and "d.m.yy" are read. A null date means unreadable.
  static void setParser(std::function<QDate(const QString&)> parser);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  QValidator::State validate(QString& input, int& pos) const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void selectPartAt(int position);
  void TakeWholeDate();
  bool typing_ = false;
  QString typed_;  // the date characters typed since the typing began or the last click
  bool partAtCursor_ = false;  // clicked: the next key replaces the part at the cursor
};

// A named DateEdit with the calendar pop-up.
DateEdit* newDateEdit(const QString& objectName, QWidget* parent);

}  // namespace ui
