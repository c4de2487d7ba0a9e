#pragma once
// Shared libraries that only some features need (downloads, scanner, camera controls, TIFF and scan PDFs,
// metafiles, ZIP archives, workbooks, the school-administration server, the print system's queues),
// opened when one of those features first runs instead of at every start: each one costs a start its
// loading and binding, also where a run never uses it.

#include <QString>

namespace sys {

// "The library ALibrary could not be loaded (AWhat) ...": the German sentence of a missing library.
QString libraryFailureText(const QString& ALibrary, const QString& AWhat);

// One library, opened by its file name (the soname the build found) and never closed. A feature's
// table derives from it and lists the functions it calls with KLW_LAZY_FUNCTION, typed by the
// library's own header; the table is built once, on first use.
class LazyLibrary {
 public:
  explicit LazyLibrary(const char* ASoname);
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // The library and every function the table lists were found.
  bool loaded() const { return FHandle && FMissing.isEmpty(); }
  // A German sentence naming the library and what could not be found; empty when loaded.
  QString failureText() const;

 protected:
  template <typename F>
  F function(const char* AName) {
    return reinterpret_cast<F>(lookup(AName));
  }

 private:
  void* lookup(const char* AName);

  void* FHandle = nullptr;
  QString FSoname;
  QString FMissing;  // the loader's words for the library or the first function not found
};

}  // namespace sys

// A member of a LazyLibrary table: the library's function NAME, of the type its header declares.
#define KLW_LAZY_FUNCTION(NAME) decltype(&::NAME) NAME = function<decltype(&::NAME)>(#NAME)
