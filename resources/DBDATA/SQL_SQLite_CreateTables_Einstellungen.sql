SAVEPOINT Tabellen;

CREATE TABLE IF NOT EXISTS Einstellungen (
  "ID" INTEGER PRIMARY KEY,
  "ParentID" INTEGER,
  "Nr" INTEGER,
  "Kategorie" VARCHAR(40),
  "Name" VARCHAR(150),
  "TYP" INTEGER,
  "POS" INTEGER,
  "Statistik" INTEGER,
  "Aktiv" BOOLEAN,
  "Standard" BOOLEAN,
  "Feldname" VARCHAR(60),
  "VS" VARCHAR(250),
  "VI" BIGINT,
  "VB" BOOLEAN,
  "VF" FLOAT,
  "VD" DATE,
  "VT" TIME,
  "VDT" TIMESTAMP,
  "VC" MONEY,
  "VTXT" TEXT,
  "VBLB" BLOB
);


RELEASE Tabellen;
