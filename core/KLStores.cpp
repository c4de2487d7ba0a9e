/*
 * Keeps a process-wide list of stores sorted by order; each store adds itself in its constructor
 * and removes itself in its destructor. KLStores runs one step over all stores in that order. A
 * failing bool step stops the run and is remembered for failed().
 */
#include "core/KLStores.h"

#include <QList>

#include <algorithm>

namespace {

// A function-local static is created on first use, so stores constructed as static objects in
// other files can register safely.
QList<TKLStore*>& Registered() {
  static QList<TKLStore*> stores;
  return stores;
}

TKLStore* FFailed = nullptr;

}  // namespace

TKLStore::TKLStore(int AOrder, const QString& AName) : FOrder(AOrder), FName(AName) {
  auto& stores = Registered();
  // upper_bound puts the new store after all stores of equal order, so equal orders keep
  // registration order.
  const auto at = std::upper_bound(stores.begin(), stores.end(), AOrder,
                                   [](int order, const TKLStore* s) { return order < s->order(); });
  stores.insert(at, this);
}

TKLStore::~TKLStore() {
  Registered().removeAll(this);
  // Keeps failed() from returning a deleted store.
  if (FFailed == this) FFailed = nullptr;
}

QString TKLStore::SetupFailure() const {
  return QStringLiteral("%1 der Datei konnte nicht eingerichtet werden.").arg(FName);
}

QString TKLStore::NewFileFailure() const {
  return QStringLiteral("%1 der neuen Datei konnte nicht gefüllt werden.").arg(FName);
}

namespace KLStores {

bool all(bool (TKLStore::*AStep)()) {
  // Reset first, so failed() refers only to this run.
  FFailed = nullptr;
  // A copy: a step must not change the list, but a store freed meanwhile would break the iteration.
  const QList<TKLStore*> stores = Registered();
  for (TKLStore* s : stores) {
    if (!(s->*AStep)()) {
      FFailed = s;
      return false;
    }
  }
  return true;
}

void each(void (TKLStore::*AStep)()) {
  const QList<TKLStore*> stores = Registered();
  for (TKLStore* s : stores) (s->*AStep)();
}

bool newFile(const TKLDateiNeu& ADateiNeu) {
  // Same run as all(), but NewFile needs its argument, so it cannot go through a member pointer
  // without parameters.
  FFailed = nullptr;
  const QList<TKLStore*> stores = Registered();
  for (TKLStore* s : stores) {
    if (!s->NewFile(ADateiNeu)) {
      FFailed = s;
      return false;
    }
  }
  return true;
}

void schoolYearSet(int ASJ, int AHJ) {
  const QList<TKLStore*> stores = Registered();
  for (TKLStore* s : stores) s->SchoolYearSet(ASJ, AHJ);
}

TKLStore* failed() { return FFailed; }

int count() { return Registered().size(); }

}  // namespace KLStores
