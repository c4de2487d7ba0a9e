/*
 * Shows a multi-page image from a byte stream one page at a time, with a tab per page under the
 * view when there is more than one page. execute loads FScanMultiImage, rebuilds the tabs, shows
 * page 0 and runs the window modally; a tab change calls ShowPage, and a double click, Enter,
 * Return or Space toggles full screen.
 */
#include "school/fShowImage.h"

#include <QKeyEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include "platform/image/ImageView.h"
#include "platform/ui/Prompt.h"

TfrmShowImage::TfrmShowImage(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmShowImage"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinMaxButtonsHint);
  setSizeGripEnabled(true);
  ImageView = new image::ImageView(this);
  ImageView->setObjectName(QStringLiteral("ImageView"));
  TabSet = new QTabBar(this);
  TabSet->setObjectName(QStringLiteral("TabSet"));
  TabSet->setShape(QTabBar::RoundedSouth);
  connect(TabSet, &QTabBar::currentChanged, this, &TfrmShowImage::ShowPage);
  connect(ImageView, &image::ImageView::doubleClicked, this, &TfrmShowImage::ToggleFullScreen);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ImageView, 1);
  layout->addWidget(TabSet);
  resize(800, 600);
}

bool TfrmShowImage::execute(const QString& ATitle, const QByteArray& AStream) {
  setWindowTitle(ATitle);
  FScanMultiImage.setData(AStream);
  {
    // With signals blocked, removing, adding and selecting tabs calls no ShowPage on a half-built
    // list; page 0 is shown explicitly afterwards.
    const QSignalBlocker block(TabSet);
    while (TabSet->count() > 0) TabSet->removeTab(0);
    // A single page gets no tab, and the tab bar is hidden.
    if (FScanMultiImage.count() > 1)
      for (int i = 0; i < FScanMultiImage.count(); ++i) TabSet->addTab(QStringLiteral("Seite %1").arg(i + 1));
    TabSet->setCurrentIndex(0);
  }
  TabSet->setVisible(FScanMultiImage.count() > 1);
  // An empty stream clears the view and returns false without showing the window.
  if (FScanMultiImage.isEmpty()) {
    ImageView->clear();
    return false;
  }
  ShowPage(0);
  ui::prompter().runModal(*this);
  return true;
}

void TfrmShowImage::ShowPage(int AIndex) {
  ui::prompter().setBusyCursor(true);
  ImageView->setImage(FScanMultiImage.page(AIndex));  // a page that cannot be read clears the view
  ui::prompter().setBusyCursor(false);
}

void TfrmShowImage::ToggleFullScreen() {
  // The window state alone: changing the frame flags would hide the window and end its modal run.
  setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void TfrmShowImage::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      ToggleFullScreen();
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);  // Esc closes
  }
}
