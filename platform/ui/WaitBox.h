#pragma once
// The wait box: a borderless, stay-on-top white panel with "Bitte warten!" in large red type and a
// line of text below, centred over the main window. It is shown while the UI thread is busy, so
// showText() paints it at once instead of waiting for the event loop.

#include <QWidget>

class QLabel;

namespace ui {

class WaitBox : public QWidget {
  Q_OBJECT

 public:
  explicit WaitBox(QWidget* parent = nullptr);

  QString text() const;
  // Sets the text, shows the box centred and paints it before returning.
  void showText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void placeCentred();

  QLabel* text_ = nullptr;
};

}  // namespace ui
