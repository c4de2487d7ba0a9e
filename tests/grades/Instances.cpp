// The single instances of the layers this program tests (see tests/support/ProgramFixture.h).

#include "grades/Instances.h"
#include "school/KLSchuldatenDB.h"
#include "tests/support/ProgramFixture.h"

namespace test {

bool CreateInstances(const QString& AProgFile) { return CreateGradesInstances(AProgFile); }
void FreeInstances() { FreeGradesInstances(); }
void FileOpened() { SchuelerDBInit(); }

}  // namespace test
