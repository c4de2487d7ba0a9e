-- The tables and columns of the school-administration database that the pupil import reads, with a
-- few invented pupils: two school years (only the current one is read), guardians, a pupil without
-- guardians and one known by the call name only.
CREATE TABLE schuljahr (Id INT PRIMARY KEY, Bezeichnung VARCHAR(20), Aktuell TINYINT);
CREATE TABLE schulform (Id INT PRIMARY KEY, Kuerzel VARCHAR(10));
CREATE TABLE schulgliederung (Id INT PRIMARY KEY, SchuljahrId INT, SchulformID INT);
CREATE TABLE lehrer (Id INT PRIMARY KEY, Kuerzel VARCHAR(10));
CREATE TABLE gruppe (Id INT PRIMARY KEY, Bezeichnung VARCHAR(20), Jahrgangsstufe INT, SchulgliederungId INT, LehrerId1 INT);
CREATE TABLE schueler (Id INT PRIMARY KEY, Ersteinschuljahr INT, Aufnahmedatum DATE, VonSchule VARCHAR(80),
  Abgangsdatum DATE, NachSchule VARCHAR(80), Fahrschueler TINYINT, Wiederholer INT);
CREATE TABLE jahrgangsdaten (Id INT PRIMARY KEY, SchuelerId INT, GruppeId INT);
CREATE TABLE person (Id INT PRIMARY KEY, IdentNummer VARCHAR(20), Nachname VARCHAR(60), Vornamen VARCHAR(60),
  Rufname VARCHAR(60), Geschlecht VARCHAR(10), Geburtsdatum DATE, Geburtsort VARCHAR(60), KonfessionId INT,
  StaatsangehoerigkeitId INT);
CREATE TABLE verantwortlicher (Id INT PRIMARY KEY, Erziehungsberechtigt TINYINT, Art INT);
CREATE TABLE schuelerverantwortlicher (Id INT PRIMARY KEY, SchuelerId INT, VerantwortlicherId INT);
CREATE TABLE bild (Id INT PRIMARY KEY, Data LONGBLOB);
CREATE TABLE konfession (Id INT PRIMARY KEY, Bezeichnung VARCHAR(40));
CREATE TABLE landiso (Id INT PRIMARY KEY, Code VARCHAR(40));
CREATE TABLE ort (Id INT PRIMARY KEY, PLZ VARCHAR(10), Name VARCHAR(60), Ortsteil VARCHAR(60));
CREATE TABLE adresse (Id INT PRIMARY KEY, PersonId INT, Hauptwohnsitz TINYINT, Strasse VARCHAR(80), OPNV VARCHAR(20), OrtId INT);
CREATE TABLE kontakt (Id INT PRIMARY KEY, PersonId INT, Art INT, Adresse VARCHAR(80));

INSERT INTO schuljahr VALUES (1, '2025/26', 0), (2, '2026/27', 1);
INSERT INTO schulform VALUES (1, 'OBS'), (2, 'GS');
INSERT INTO schulgliederung VALUES (1, 1, 1), (2, 2, 1), (3, 2, 2);
INSERT INTO lehrer VALUES (1, 'KRU'), (2, 'HEI');
INSERT INTO gruppe VALUES (1, '5a', 5, 1, 1), (2, '6a', 6, 2, 1), (3, '4b', 4, 3, 2);
INSERT INTO konfession VALUES (1, 'evangelisch'), (2, 'Islam');
INSERT INTO landiso VALUES (1, 'Deutschland'), (2, 'Türkei');
INSERT INTO ort VALUES (1, '26789', 'Leer', 'Loga');

-- Pupils: Id 10 in 6a with both parents, 11 in 4b without guardians and without given names, 12 only
-- in last year's 5a, 13 in 6a whose mother has no custody, 14 in 6a without a last name.
INSERT INTO schueler VALUES (10, 2021, '2025-08-01', 'Grundschule Loga', NULL, NULL, 1, 0),
  (11, 2023, '2023-08-01', NULL, NULL, NULL, 0, 1), (12, 2020, '2024-08-01', NULL, '2026-07-01', 'Gymnasium', 0, 0),
  (13, 2021, '2025-08-01', NULL, NULL, NULL, 0, 0), (14, 2021, '2025-08-01', NULL, NULL, NULL, 0, 0);
INSERT INTO jahrgangsdaten VALUES (1, 10, 1), (2, 10, 2), (3, 11, 3), (4, 12, 1), (5, 13, 2), (6, 14, 2);
INSERT INTO person VALUES
  (10, 'S-1001', 'Yılmaz', 'Deniz Elif', 'Deniz', 'weiblich', '2015-03-14', 'Leer', 2, 2),
  (11, 'S-1002', 'Becker', '', 'Tom', 'männlich', '2017-11-02', 'Emden', 1, 1),
  (12, 'S-1003', 'Albers', 'Lina', 'Lina', 'weiblich', '2014-06-30', 'Aurich', 1, 1),
  (13, 'S-1004', 'Zander', 'Mia', 'Mia', 'weiblich', '2015-01-20', 'Leer', NULL, NULL),
  (14, 'S-1005', '', 'Ole', 'Ole', 'männlich', '2015-05-05', 'Leer', NULL, NULL),
  (100, NULL, 'Yılmaz', 'Ayşe', 'Ayşe', 'weiblich', NULL, NULL, NULL, NULL),
  (101, NULL, 'Yılmaz', 'Murat', 'Murat', 'männlich', NULL, NULL, NULL, NULL),
  (102, NULL, 'Zander', 'Karin', 'Karin', 'weiblich', NULL, NULL, NULL, NULL);
INSERT INTO verantwortlicher VALUES (100, 1, 0), (101, 1, 1), (102, 0, 0);
INSERT INTO schuelerverantwortlicher VALUES (1, 10, 100), (2, 10, 101), (3, 13, 102);
INSERT INTO bild VALUES (10, X'FFD8FFE000104A464946');
INSERT INTO adresse VALUES (1, 10, 1, 'Hafenstraße 3', 'L12', 1), (2, 10, 0, 'Nebenweg 1', NULL, 1);
INSERT INTO kontakt VALUES (1, 10, 0, '0491 12345'), (2, 10, 1, 'familie@example.org'), (3, 10, 3, '0491 12346')
