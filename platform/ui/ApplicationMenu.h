#pragma once
// The application menu that the ribbon's application button opens: a column of entries (32-pixel
// symbol, caption and an optional description line), an optional list on the right (e.g. the files
// used last) and a row of buttons at the bottom. Entries and buttons stand for QActions: they follow
// the action's caption, symbol, enabled and visible state, and a click closes the menu and then
// triggers the action.
//
//     auto* menu = new ui::ApplicationMenu(window);
//     menu->addEntry(acDBOpen, "Eine vorhandene Datei öffnen");
//     menu->addSeparator();
//     menu->addButton(acProgEnd);
//     ribbon->setApplicationMenu(menu);

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QStringList>

class QAbstractButton;
class QAction;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace ui {

class ApplicationMenu : public QFrame {
  Q_OBJECT

 public:
  explicit ApplicationMenu(QWidget* parent = nullptr);

  QAbstractButton* addEntry(QAction* action, const QString& description = {});
  void addSeparator();
  // A button in the row at the bottom right.
  QAbstractButton* addButton(QAction* action);
  // The list on the right under its caption; an empty list hides the area. Choosing an item closes
  // the menu and emits sideItemChosen with its index.
  void setSideList(const QString& caption, const QStringList& items);
  QStringList sideItems() const { return sideItems_; }

  // The entry or bottom button that stands for action, or nullptr.
  QAbstractButton* buttonFor(const QAction* action) const;
  // The item of the side list at index, or nullptr.
  QAbstractButton* sideItem(int index) const;

  // Opens the menu with its top-left corner at pos (screen coordinates), kept on the screen. A click
  // on opener (the button that opened it) while it is open only closes it.
  void popup(const QPoint& pos, QWidget* opener = nullptr);

 signals:
  void sideItemChosen(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void choose(QAction* action);

  QVBoxLayout* entries_ = nullptr;
  QWidget* side_ = nullptr;
  QLabel* sideCaption_ = nullptr;
  QVBoxLayout* sideList_ = nullptr;
  QWidget* bottom_ = nullptr;
  QHBoxLayout* buttons_ = nullptr;
  QList<QAbstractButton*> actionButtons_;
  QList<QAbstractButton*> sideButtons_;
  QStringList sideItems_;
  QPointer<QWidget> opener_;
};

}  // namespace ui
