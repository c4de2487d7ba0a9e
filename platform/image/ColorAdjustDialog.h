#pragma once
// "Farben ändern": brightness, contrast and saturation of a picture, each from -100 to 100, with a
// preview of the result.

#include <QDialog>
#include <QImage>

class QLabel;
class QSlider;

namespace image {

class ColorAdjustDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ColorAdjustDialog(const QImage& source, QWidget* parent = nullptr);

  // The source with the chosen values applied.
  QImage result() const;

  QSlider* slHelligkeit;
  QSlider* slKontrast;
  QSlider* slSaettigung;

 private:
  void updatePreview();

  QImage source_;
  QImage small_;  // the source at preview size
  QLabel* preview_;
};

}  // namespace image
