#pragma once
// The pupils' documents (table Dokumente): stored files, notes and word-processor texts, each a row
// with its content in a BLOB. TKLDokumente is the only writer of the table; one instance, klDokumente,
// lives from the program's start to its end and binds its query at every file open.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/KLStores.h"
#include "platform/db/Query.h"

namespace sys {
class RunFolder;
}

// One document in memory; ID and PID -1 mean none.
class TKLDokument {
 public:
  bool M = false;
  int ID = -1;
  int PID = -1;
  QString Typ;
  QString Kategorie;
  QString Bezeichnung;
  QString Bemerkung;
  QString Text;  // content for Daten; empty leaves Daten as it is on an update
  QString Ersteller;
  QString Bearbeiter;
  QDateTime DatumE;
  QDateTime DatumB;
  QDateTime DatumV;
  int Status = 0;

  void Clear();
};

class TKLDokumente : public TKLStore {
 public:
  TKLDokumente();
  ~TKLDokumente() override;

  db::Query QY;
  int APID = -1;
  QString AKategorie;
  int ADokumentID = -1;
  // The work record the note window and the delete confirmations share.
  TKLDokument ADokument;
  // A delete removed rows or a save wrote one; the data sheet reads and resets it.
  bool MChanged = false;

  void Clear();

  bool Setup() override;
  void Closed() override;

  // Deletes return the rows removed and write a line into the action log when there were any.
  int DeleteAll();
  int DeleteID(int AID);
  // Names the document and asks before deleting it (Enter cancels); true when the user chose to delete.
  bool DeleteIDDLG(int AID);
  int DeletePID(int aPID);
  int DeleteKategorie(const QString& AKategorie);
  int DeleteZeitraum(const QDate& aDatumVon, const QDate& aDatumBis);

  // The distinct non-empty values of a column, ALeerString on top (none when it is "<kein Leerstring>").
  // False, and the list empty, when the table has no rows or AFeld is no column of the table.
  bool DatenfeldToStrings(const QString& AFeld, QStringList& AStrings, const QString& ALeerString);

  int ADokument_Load(int aDID);
  // Writes the work record; a new one gets its ID, so saving it again updates the same row.
  int ADokument_Save();
  // Stores a file or a text of a pupil after the properties dialog, or changes only the properties of
  // aDID (aPID -1, the rest empty). aBezeichnung "<NODIALOG>" stores a file without the dialog. A file
  // replaces the pupil's document of the same name and type, decided on the name the user confirmed.
  // Returns the stored row's ID; when nothing was stored aDID, or the ID of the matching row.
  int SaveDocDLG(int aDID, int aPID, const QString& aTyp, const QString& aText, const QString& aFile,
                 const QString& aBezeichnung);
  int SaveNotiz(int aDID, int aPID, const QString& aBezeichnung, const QString& aText, const QString& aKategorie,
                const QDateTime& aDatumE, const QDateTime& aDatumV, int aStatus);
  int SaveSTT(int aDID, int aPID, const QDateTime& aDatumE, const QString& aText, const QString& aBezeichnung,
              const QString& aKategorie, const QString& aBearbeiter, int aStatus);
  int SaveDoc(int aDID, int aPID, const QString& aFile);

  QString GetDocAsString(int aDID);
  int GetIDFromGUID(const QString& aGUID);
  int GetIDFromPIDBezeichungTyp(int APID, const QString& ABezeichnung, const QString& ATyp);
  QString GetBezeichnungFromDID(int aDID);

  // Writes the content into this run's private folder under a unique name and hands it to the
  // desktop. Only known document and picture types are opened; anything else is refused with a
  // message (it can still be saved with ExportDoc). True once the copy was written and handed over.
  bool OpenDocStandardprogramm(int aDID);
  // Shows a picture document in the viewer.
  void OpenDocImage(int aDID);
  // "Dokument speichern unter": true when a file was written.
  bool ExportDoc(int aDID);
  // The note window; true when the note was saved.
  bool DLGNotiz(int aDID, int aPID, const QString& aTyp);
  // Print preview of one note.
  void PrintNotiz(int aDID);
  // The scan window for the pupil aPID; it stores what is scanned through SaveDocDLG.
  void ScanDokument(int aPID, const QString& ATitel);

  // This run's folder of opened copies; empty until a document was opened.
  QString TempFolder() const;

 private:
  bool Ready();
  int Delete(const QString& ASql, const QList<QPair<QString, QVariant>>& AParams, const QString& AProtokoll);
  void Protokoll(const QString& AText);
  // Inserts (ARow -1) or updates ARow with the values of AWerte (not its ID and Text); Daten only when
  // AWithContent. The row's ID, or -1 when nothing was written.
  int Write(int ARow, const TKLDokument& AWerte, bool AWithContent, const QVariant& AContent);

  // Type (cleaned), name and remark of a document, and its content; false when there is none.
  bool ReadContent(int aDID, TKLDokument& AInfo, QByteArray& ADaten);

  std::unique_ptr<sys::RunFolder> FTempFolder;
  QString FExportDir;
};

extern TKLDokumente* klDokumente;

// The type code of a file: its extension in upper case without the point, only letters and digits,
// at most ten characters; "XXX" when nothing is left.
QString DokTypFromFile(const QString& AFileName);
// A stored type reduced to what can stand in a file name (letters and digits, upper case).
QString DokTypClean(const QString& ATyp);
// Types handed to the desktop's programs: documents, pictures and plain text.
bool DokTypOpensOnDesktop(const QString& ATyp);
// Types shown in the picture viewer.
bool DokTypIsImage(const QString& ATyp);
// The category placeholders of the lists, never stored.
bool IsKategoriePlaceholder(const QString& AKategorie);
