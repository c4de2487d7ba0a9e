#pragma once
// Modules of our own (libklw_<name>.so) hold what needs a large library that only a few features use;
// they lie beside the program (the build folder for the tests and benchmarks) and are opened on first
// use, so that a start neither loads nor binds that library.

#include <QString>

namespace sys {

// Opens the module AFile and returns what its extern "C" entry AEntry (a function without arguments)
// returns; nullptr when it cannot be opened, with the German sentence for it in AFailure.
const void* openModule(const char* AFile, const char* AEntry, QString* AFailure = nullptr);

}  // namespace sys
