#pragma once
// The ribbon at the top of the main window: an application button at the left of a row of page tabs,
// and under it the selected page with its named groups of buttons. Every button stands for a QAction:
// its caption, symbol, hint, enabled, visible and checked state follow the action, and a click
// triggers it (a drop-down opens its menu instead).
//
//     auto* ribbon = new ui::Ribbon(window);
//     ui::RibbonPage* start = ribbon->addPage("AdvPageStart", "Start");
//     ui::RibbonGroup* output = start->addGroup("Ausgabe");
//     output->addLargeButton(acPrint);                  // acPrint has text and ui::icon("document-print")
//     output->addDropDown(acExport, exportMenu);
//     ribbon->setApplicationMenu(fileMenu);             // a ui::ApplicationMenu, opened by "Datei"
//     ribbon->setPageVisible(start, false);

#include <QList>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QShortcut;
class QMenu;
class QSpacerItem;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace ui {

class ApplicationMenu;

// A flat button of the ribbon bound to one action. Large: a 32-pixel symbol over a caption of one or
// two lines (a "\n" in the caption breaks it; a long caption of several words is broken at the blank
// nearest its middle). Small: a 16-pixel symbol beside a one-line caption.
class RibbonButton : public QToolButton {
  Q_OBJECT

 public:
  // Symbol: a 16-pixel symbol alone, its caption only in the hint (the corner of the tab row).
  enum class Kind { Large, Small, Symbol };

  RibbonButton(QAction* action, Kind kind, QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  // The caption as painted, one entry per line. An "&" in the action's icon text marks the letter that
  // presses the button with Alt, as on a tool button ("&Eingabe": Alt+E); it is underlined, not shown.
  QStringList captionLines() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void actionEvent(QActionEvent* event) override;

 private:
  bool hasArrow() const;
  void followVisibility();
  QStringList markedCaptionLines() const;

  Kind kind_;
};

// A named group of buttons with its caption under them. Large buttons stand side by side; small
// buttons fill columns of three.
class RibbonGroup : public QWidget {
  Q_OBJECT

 public:
  explicit RibbonGroup(const QString& caption, QWidget* parent = nullptr);

  QString caption() const { return caption_; }

  RibbonButton* addLargeButton(QAction* action);
  RibbonButton* addSmallButton(QAction* action);
  // A button that opens menu when clicked; action gives its caption, symbol, hint and state.
  RibbonButton* addDropDown(QAction* action, QMenu* menu, RibbonButton::Kind kind = RibbonButton::Kind::Large);
  void addSeparator();
  // Any other control (an entry box, a list), centred in the height of the group.
  void addWidget(QWidget* widget);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int captionWidth() const;
  void updateMargins();
  RibbonButton* addButton(QAction* action, RibbonButton::Kind kind);

  QString caption_;
  QHBoxLayout* row_ = nullptr;
  QVBoxLayout* smallColumn_ = nullptr;  // the column small buttons are going into, nullptr when full
};

// One page of the ribbon: groups from left to right, then any further controls.
class RibbonPage : public QWidget {
  Q_OBJECT

 public:
  RibbonPage(const QString& name, const QString& caption, QWidget* parent = nullptr);

  QString name() const { return objectName(); }
  QString caption() const { return caption_; }

  RibbonGroup* addGroup(const QString& caption);
  // The group of that caption, or nullptr.
  RibbonGroup* group(const QString& caption) const;
  QList<RibbonGroup*> groups() const;
  // Controls added after a stretch sit at the right end of the page.
  void addStretch();
  void addWidget(QWidget* widget);

 private:
  void insert(QWidget* widget);

  QString caption_;
  QHBoxLayout* row_ = nullptr;
  QSpacerItem* tail_ = nullptr;  // keeps the groups to the left until addStretch()
};

class Ribbon : public QWidget {
  Q_OBJECT

 public:
  explicit Ribbon(QWidget* parent = nullptr);

  // name is the page's object name, caption its tab text ("&" before the letter that shows the page
  // with Alt, which caption() leaves out).
  RibbonPage* addPage(const QString& name, const QString& caption);
  RibbonPage* page(const QString& name) const;
  QList<RibbonPage*> pages() const;

  // Shows or hides a page's tab. Hiding the selected page selects the next visible one.
  void setPageVisible(RibbonPage* page, bool visible);
  bool isPageVisible(RibbonPage* page) const;
  // Selects a page. A hidden page is remembered and selected as soon as it is shown again, unless
  // another page is selected first.
  void setCurrentPage(RibbonPage* page);
  RibbonPage* currentPage() const;

  // The application button at the left of the tab row opens menu (not owned; a nullptr hides the
  // button). Its caption is "Datei" unless set otherwise; Alt with the caption's first letter opens it
  // from anywhere in the window.
  void setApplicationMenu(ApplicationMenu* menu);
  ApplicationMenu* applicationMenu() const;
  void setApplicationButtonText(const QString& text);
  QToolButton* applicationButton() const { return appButton_; }
  // Opens the application menu under the application button.
  void showApplicationMenu();

  // A small button at the right end of the tab row (e.g. help).
  RibbonButton* addCornerAction(QAction* action);

  QTabBar* tabBar() const { return tabs_; }

 signals:
  void currentPageChanged(ui::RibbonPage* page);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Hands the ribbon's font to all its parts and sizes the tab row by it.
  void applyFont();
  // Takes its window's font: a widget with a style sheet does not follow it by itself.
  void followWindow();
  int indexOf(RibbonPage* page) const;
  void onTabChanged(int index);

  QToolButton* appButton_ = nullptr;
  QShortcut* appShortcut_ = nullptr;
  QPointer<ApplicationMenu> appMenu_;
  QTabBar* tabs_ = nullptr;
  QHBoxLayout* corner_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QList<RibbonPage*> pages_;
  RibbonPage* pending_ = nullptr;  // selected while hidden
  bool adjusting_ = false;         // tabs move because one was hidden, not because one was chosen
  QPointer<QWidget> window_;       // watched for its font
};

}  // namespace ui
