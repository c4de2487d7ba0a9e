// The single instances of the layers this program tests (see tests/support/ProgramFixture.h).

#include "app/KLInstances.h"
#include "school/KLSchuldatenDB.h"
#include "tests/support/ProgramFixture.h"

namespace test {

bool CreateInstances(const QString& AProgFile) { return CreateSingleInstances(AProgFile); }
void FreeInstances() { FreeSingleInstances(); }
void FileOpened() { SchuelerDBInit(); }

}  // namespace test
