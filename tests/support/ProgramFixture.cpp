/*
 * Sets up and tears down each program test around a temporary folder. SetUp points the program
 * file and the documents folder into that folder, makes the system's documents location resolve to
 * it through user-dirs.dirs, and empties the user's settings. Only then does it create the single
 * instances, unless the fixture was made without them. TearDown undoes these steps in reverse
 * order.
 */
#include "tests/support/ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/Data.h"
#include "core/KLProg.h"
#include "platform/sys/KLVersionInfo.h"
#include "tests/support/HeldFile.h"

namespace test {

void ProgramFixture::SetUp() {
  progFile = dir.file("Programm/klw");
  documents = dir.file("Dokumente");
  QDir().mkpath(QFileInfo(progFile).absolutePath());
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  userDirsFile_ = config + "/user-dirs.dirs";
  // QStandardPaths on Linux reads XDG_DOCUMENTS_DIR from this file, so the program's documents
  // location becomes the test's own folder.
  writeFile(userDirsFile_, "XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
  {
    // The block ends the settings object after sync(), before the instances start, so they read
    // the cleared store.
    const auto s = userSettings();
    s->clear();
    s->sync();
  }
  if (createInstances_) {
    ASSERT_TRUE(CreateInstances(progFile));
  }
  // Reports whether a data file is held, that is, whether dmData's connection is inside a
  // transaction; ScriptedPrompter consults it to log prompts shown at such moments.
  fileHeld = [] { return dmData && dmData->DBConnection.inTransaction(); };
}

void ProgramFixture::TearDown() {
  // Cleared before FreeInstances so nothing asks dmData once the instances are freed.
  fileHeld = nullptr;
  FreeInstances();
  QFile::remove(userDirsFile_);
}

void ProgramFixture::makePortable() {
  writeFile(dir.file("Programm/setup.ini"), "[SETUP]\nPV=1\n");
  // The portable flag was worked out when the instances started, before setup.ini existed, so it
  // is checked again.
  klProg->PPortableVersion = klProg->CheckPPortableVersion();
  ASSERT_TRUE(klProg->PPortableVersion);
}

std::unique_ptr<QSettings> ProgramFixture::userSettings() const {
  return std::make_unique<QSettings>(QStringLiteral("Quendel Software"), QStringLiteral(KLW_PRODUCT_NAME));
}

QString ProgramFixture::writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(content);
  return path;
}

}  // namespace test
