SAVEPOINT Tabellen;

CREATE TABLE IF NOT EXISTS Dokumente (
  "ID" INTEGER PRIMARY KEY,
  "PID" INTEGER,
  "Nr" INTEGER,
  "GUID" VARCHAR(80),
  "Kategorie" VARCHAR(100),
  "TYP" VARCHAR(10),
  "Bezeichnung" VARCHAR(150),
  "Daten" BLOB,
  "Bemerkung" TEXT,
  "Ersteller" VARCHAR(100),
  "Bearbeiter" VARCHAR(100),
  "POS" INTEGER,
  "M" BOOLEAN,
  "MI" INTEGER,
  "Status" INTEGER,
  "DatumE" DATETIME,
  "DatumB" DATETIME,
  "DatumV" DATETIME
);

RELEASE Tabellen;
