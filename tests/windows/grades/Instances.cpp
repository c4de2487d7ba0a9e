// The single instances of the layers this program tests (see tests/support/ProgramFixture.h).

#include "windows/grades/Instances.h"
#include "school/KLSchuldatenDB.h"
#include "tests/support/ProgramFixture.h"
#include "texts/Instances.h"

namespace test {

bool CreateInstances(const QString& AProgFile) {
  const bool allowed = CreateTextsInstances(AProgFile);
  RegisterGradesWindows();
  return allowed;
}
void FreeInstances() { FreeTextsInstances(); }
void FileOpened() { SchuelerDBInit(); }

}  // namespace test
