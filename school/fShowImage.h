#pragma once
// The picture viewer of the document collection: one or more pages (multi-page TIFF), a tab per page,
// read page by page, zoom with the mouse wheel, full screen with Enter, Space or a double click; Esc closes.

#include <QByteArray>
#include <QDialog>

#include "platform/image/ImagePages.h"

class QTabBar;

namespace image {
class ImageView;
}

class TfrmShowImage : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmShowImage(QWidget* parent = nullptr);

  // Shows the pages read from AStream under ATitle; false, without showing anything, when it holds no
  // readable picture.
  bool execute(const QString& ATitle, const QByteArray& AStream);

  void ToggleFullScreen();
  void ShowPage(int AIndex);

  image::ImageView* ImageView;
  QTabBar* TabSet;
  image::ImagePages FScanMultiImage;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
