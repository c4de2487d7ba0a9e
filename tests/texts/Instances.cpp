// The single instances of the layers this program tests (see tests/support/ProgramFixture.h).

#include "school/KLSchuldatenDB.h"
#include "texts/Instances.h"
#include "tests/support/ProgramFixture.h"

namespace test {

bool CreateInstances(const QString& AProgFile) { return CreateTextsInstances(AProgFile); }
void FreeInstances() { FreeTextsInstances(); }
void FileOpened() { SchuelerDBInit(); }

}  // namespace test
