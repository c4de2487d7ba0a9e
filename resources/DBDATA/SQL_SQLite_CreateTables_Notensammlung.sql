-- The grade collection: one row per entry (school year, half-year, pupil, subject key) and the subject list.
-- Run at every open; an existing file keeps its data.

CREATE TABLE IF NOT EXISTS Notensammlung (
  "ID" INTEGER PRIMARY KEY,
  "SID" INTEGER,
  "ZID" INTEGER,
  "FID" INTEGER,
  "Nummer" INTEGER,
  "SJ" INTEGER,
  "HJ" INTEGER,
  "FachKZ" VARCHAR(25),
  "FachName" VARCHAR(150),
  "Note" VARCHAR(40),
  "Note_N" NUMERIC,
  "Kurs" VARCHAR(4),
  "Anmerkung" VARCHAR(4),
  "Text" TEXT,
  "Bemerkung" TEXT,
  "Art" INTEGER,
  "Lehrer" VARCHAR(6),
  "Gruppe" VARCHAR(16),
  "Block" INTEGER,
  "Wertung" INTEGER,
  "Dauer" NUMERIC,
  "Wochenstunden" NUMERIC,
  "Datum" DATE,
  "MLock" BOOLEAN
);

CREATE TABLE IF NOT EXISTS Faecher (
  "ID" INTEGER PRIMARY KEY,
  "Nummer" INTEGER,
  "Name" VARCHAR(25),
  "Bezeichnung" VARCHAR(150),
  "Bemerkung" TEXT,
  "Auswahldaten" TEXT,
  "Gruppe" VARCHAR(16),
  "Feldart" INTEGER,
  "MTextfeld" Boolean,
  "MNotenfeld" Boolean,
  "MAnkreuzfeld" Boolean,
  "MEpochalfach" Boolean,
  "MKurse" Boolean,
  "Kursbezeichnungen" VARCHAR(40),
  "Wertung" Integer,
  "W1" Integer,
  "W2" Integer,
  "W3" Integer,
  "Dauer" NUMERIC,
  "Wochenstunden" NUMERIC,
  "Block" Integer,
  "Art" INTEGER,
  "SJ" INTEGER,
  "HJ" INTEGER,
  "Bundesland" VARCHAR(16),
  "Schulform" VARCHAR(16),
  "Stufen" Integer,
  "StufeV" Integer,
  "StufeB" Integer,
  "Datenfeld" VARCHAR(150),
  "Textbausteinkategorie" VARCHAR(150),
  "Aktiv" Boolean,
  "Pos" INTEGER
);


CREATE INDEX IF NOT EXISTS ixNoten ON Notensammlung ("SJ", "HJ", "SID", "FachKZ");
CREATE INDEX IF NOT EXISTS ixFaecherName ON Faecher ("Name");
