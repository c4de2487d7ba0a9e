// The single instances of the layers this program tests (see tests/support/ProgramFixture.h).

#include "school/Instances.h"
#include "school/KLSchuldatenDB.h"
#include "tests/support/ProgramFixture.h"

namespace test {

bool CreateInstances(const QString& AProgFile) { return CreateSchoolInstances(AProgFile); }
void FreeInstances() { FreeSchoolInstances(); }
void FileOpened() { SchuelerDBInit(); }

}  // namespace test
