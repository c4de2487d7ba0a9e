#include "platform/sys/LazyLibrary.h"

#include <dlfcn.h>

namespace sys {

LazyLibrary::LazyLibrary(const char* ASoname) : FSoname(QString::fromUtf8(ASoname)) {
  // Bound at once, so that a function the system's copy lacks is found missing here and not later
  // inside a call; local, so that nothing else binds to it by chance.
  FHandle = dlopen(ASoname, RTLD_NOW | RTLD_LOCAL);
  if (!FHandle) FMissing = QString::fromLocal8Bit(dlerror());
}

void* LazyLibrary::lookup(const char* AName) {
  if (!FHandle) return nullptr;
  dlerror();
  void* p = dlsym(FHandle, AName);
  if (!p && FMissing.isEmpty()) FMissing = QString::fromUtf8(AName);
  return p;
}

QString libraryFailureText(const QString& ALibrary, const QString& AWhat) {
  return QStringLiteral("Die Programmbibliothek „%1“ ließ sich nicht laden (%2). Bitte installieren Sie "
                        "das Programm neu.")
      .arg(ALibrary, AWhat);
}

QString LazyLibrary::failureText() const {
  if (loaded()) return {};
  return libraryFailureText(FSoname, FMissing);
}

}  // namespace sys
