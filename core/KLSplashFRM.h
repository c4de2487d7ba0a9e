#pragma once
// The splash window shown while the program starts: borderless, white with a navy frame and a yellow
// band holding the program icon, the program's title and "Programm wird gestartet....".

#include <QWidget>

class QLabel;

class TKLSplashFRM : public QWidget {
  Q_OBJECT

 public:
  explicit TKLSplashFRM(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* imIcon;
  QLabel* lbHeader;
  QLabel* lbTitle;
  QLabel* lbStart;
};
