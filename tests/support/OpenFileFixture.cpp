#include "tests/support/OpenFileFixture.h"

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"

namespace test {

void OpenFileFixture::SetUp() {
  ProgramFixture::SetUp();
  dataFile = dir.file("daten.klwkd");
  dmData = new TdmData;
  ASSERT_TRUE(dmData->DBConnection.open(dataFile, "geheim", true));
  ASSERT_TRUE(klOptions->Setup());
  klProg->AFileName = dataFile;
  klProg->DBOpen = true;
}

void OpenFileFixture::TearDown() {
  delete dmData;
  dmData = nullptr;
  ProgramFixture::TearDown();
}

}  // namespace test
