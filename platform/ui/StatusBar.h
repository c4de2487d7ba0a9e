#pragma once
// The status bar of the main window: panels side by side, each with an optional symbol and a text,
// addressed by their index (0 = left). A panel has a fixed width or stretches over the room left.
//
//     auto* status = new ui::StatusBar(window);
//     status->addPanel(110);                          // 0
//     status->addPanel(200, true);                    // 1 takes the rest
//     status->setPanelText(0, " 5.3.2021");
//     status->setPanelSymbol(1, ui::icon("view-filter"));
//     connect(status, &ui::StatusBar::panelClicked, window, &Main::onPanelClicked);

#include <QIcon>
#include <QList>
#include <QStatusBar>

class QLabel;

namespace ui {

class StatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit StatusBar(QWidget* parent = nullptr);

  // Adds a panel of width pixels (the least width when it stretches) and returns its index.
  int addPanel(int width, bool stretch = false);
  int panelCount() const { return int(panels_.size()); }

  // Setters ignore an index that names no panel; getters answer empty for it.
  void setPanelText(int index, const QString& text);
  QString panelText(int index) const;
  // A null icon removes the symbol.
  void setPanelSymbol(int index, const QIcon& symbol);
  bool hasPanelSymbol(int index) const;
  void setPanelHint(int index, const QString& hint);
  QWidget* panel(int index) const;

 signals:
  void panelClicked(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Panel {
    QWidget* frame = nullptr;
    QLabel* symbol = nullptr;
    QLabel* text = nullptr;
  };
  const Panel* at(int index) const;

  QList<Panel> panels_;
};

}  // namespace ui
