// The single instances of the layers this program tests (see tests/support/ProgramFixture.h).

#include "exchange/Instances.h"
#include "school/KLSchuldatenDB.h"
#include "tests/support/ProgramFixture.h"

namespace test {

bool CreateInstances(const QString& AProgFile) { return CreateExchangeInstances(AProgFile); }
void FreeInstances() { FreeExchangeInstances(); }
void FileOpened() { SchuelerDBInit(); }

}  // namespace test
