// Form collections: a collection file merged into the data file's forms.
#include "fuzz/FuzzProgram.h"
#include "texts/KLFormular.h"

KLW_FUZZ_WITH_PROGRAM()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  klFormularsammlung->ImportSQLite(fuzz::asFile(data, size, QStringLiteral("formulare.db")));
  fuzz::restoreDataFile();
  return 0;
}
