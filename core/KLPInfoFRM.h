#pragma once
// The about box: icon, title, version (with " (P)" in the portable edition), legal notice and the
// maker's web address, which opens in the browser when clicked.

#include <QDialog>

class QLabel;
class QPushButton;

class TfrmKLPInfoFRM : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKLPInfoFRM(QWidget* parent = nullptr);

  // aTitle empty: the product name.
  void execute(const QString& aTitle);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* imIcon;
  QLabel* lbTitle;
  QLabel* lbVersion;
  QLabel* lbCopyright;
  QLabel* lbURL;
  QPushButton* btnOK;
};
