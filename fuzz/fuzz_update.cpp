// Update control files: the version, the files with their sums and targets.
#include <QDir>
#include <QTemporaryDir>

#include "exchange/KLWebUpdate.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  static const TKLUpdateOrdner ordner{dir.filePath(QStringLiteral("Programm")), dir.path(),
                                      dir.filePath(QStringLiteral("Daten")), dir.filePath(QStringLiteral("Vorlagen"))};
  TKLUpdateInfo info;
  QString fehler;
  UpdateInfoLesen(fuzz::asFile(data, size, QStringLiteral("KDQ_update.inf")), ordner, info, fehler);
  return 0;
}
