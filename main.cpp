#include <QApplication>
#include <QMainWindow>

#include "platform/sys/KLVersionInfo.h"
#include "platform/sys/Locale.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral(KLW_PRODUCT_NAME));
  QApplication::setOrganizationName(QStringLiteral("Quendel Software"));
  sys::initLocale();
  QMainWindow window;
  window.setWindowTitle(QStringLiteral(KLW_PRODUCT_NAME));
  window.resize(1024, 700);
  window.show();
  return app.exec();
}
