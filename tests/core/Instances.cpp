// The single instances of the layers this program tests (see tests/support/ProgramFixture.h).

#include "core/Instances.h"
#include "tests/support/ProgramFixture.h"

namespace test {

bool CreateInstances(const QString& AProgFile) { return CreateCoreInstances(AProgFile); }
void FreeInstances() { FreeCoreInstances(); }
void FileOpened() {}

}  // namespace test
