#pragma once
// The stores of the data file above the core (texts, forms, grades, documents) register here, so the
// data module opens and closes them in a fixed order without knowing them.

#include <QString>

struct TKLDateiNeu;

// One store of the open data file. Every step has a harmless default, so a store overrides only what
// it needs.
class TKLStore {
 public:
  // The fixed order of the steps: lower first at open, and at close as well.
  // The school data come last: their report-card defaults reach the stores set up before them, and a
  // new file gets its sample pupils after the other samples.
  enum Order {
    OrderTextbausteine = 10,
    OrderFormulare = 20,
    OrderNotensammlung = 30,
    OrderDokumente = 40,
    OrderSchuldaten = 50
  };

  TKLStore(int AOrder, const QString& AName);
  virtual ~TKLStore();
  TKLStore(const TKLStore&) = delete;
  TKLStore& operator=(const TKLStore&) = delete;

  int order() const { return FOrder; }
  // Named in the German message when Setup fails, e.g. "Die Notensammlung".
  const QString& storeName() const { return FName; }

  // Creates the store's tables and binds its queries to dmData->DBConnection; false ends the open
  // with a message that names the store.
  virtual bool Setup() { return true; }
  // Reads the store's settings from the settings store after every store is set up.
  virtual void ReadSettings() {}
  // Writes them back inside the close's transaction; false rolls the transaction back.
  virtual bool WriteSettings() { return true; }
  // Fills a newly created file (the wizard's answers); false ends the open.
  virtual bool NewFile(const TKLDateiNeu& ADateiNeu) {
    (void)ADateiNeu;
    return true;
  }
  // Fills defaults that every file needs (after the default lists), e.g. an empty subject list.
  virtual void FillDefaults() {}
  // The report-card context got its school year and half-year.
  virtual void SchoolYearSet(int ASJ, int AHJ) {
    (void)ASJ;
    (void)AHJ;
  }
  // The file was closed; the store drops what it holds of it.
  virtual void Closed() {}

  // The reason shown when Setup or NewFile failed, e.g. "Die Notensammlung der Datei konnte nicht
  // eingerichtet werden."
  virtual QString SetupFailure() const;
  virtual QString NewFileFailure() const;

 private:
  int FOrder;
  QString FName;
};

// The registered stores, ordered by order() (equal orders by registration).
namespace KLStores {
bool all(bool (TKLStore::*AStep)());
void each(void (TKLStore::*AStep)());
bool newFile(const TKLDateiNeu& ADateiNeu);
void schoolYearSet(int ASJ, int AHJ);
// The store that failed in the last all(), or nullptr.
TKLStore* failed();
int count();
}  // namespace KLStores
