SELECT
  gruppe.Bezeichnung AS Klasse,
  gruppe.Jahrgangsstufe AS Stufe,
  schulform.Kuerzel AS Schulform,
  lehrer.Kuerzel AS Klassenlehrer,
  person.IdentNummer AS SIDCode,
  person.Nachname AS Name,
  person.Vornamen AS Vorname,
  person.Rufname AS Rufname,
  person.Geschlecht AS Geschlecht,
  person.Geburtsdatum AS Geburtsdatum,
  person.Geburtsort AS Geburtsort,
  bild.Data AS Bild,
  landiso.Code AS Staat,
  konfession.Bezeichnung AS Konfession,
  adresse.Strasse AS Strasse,
  adresse.OPNV AS Linie,
  ort.PLZ AS PLZ,
  ort.Name AS Ort,
  ort.Ortsteil AS Ortsteil,
  ort.Name AS Landkreis,
  Telefon.Adresse AS Telefon,
  EMail.Adresse AS EMail,
  Fax.Adresse AS Fax,
  Vater.NameVater AS EB1Name,
  Vater.VornameVater AS EB1Vorname,
  Mutter.NameMutter AS EB2Name,
  Mutter.VornameMutter AS EB2Vorname,
  schueler.Ersteinschuljahr AS Einschuljahr,
  schueler.Aufnahmedatum AS Zugangdatum,
  schueler.VonSchule AS ZugangSchule,
  schueler.Abgangsdatum AS Abgangdatum,
  schueler.NachSchule AS Abgangschule,
  schueler.Fahrschueler AS MFahrschueler,
  schueler.Wiederholer AS Wiederholungen
FROM schueler
  INNER JOIN jahrgangsdaten ON schueler.Id = jahrgangsdaten.SchuelerId
  INNER JOIN gruppe ON gruppe.Id = jahrgangsdaten.GruppeId
  INNER JOIN schulgliederung ON schulgliederung.Id = gruppe.SchulgliederungId
  INNER JOIN schuljahr ON schuljahr.Id = schulgliederung.SchuljahrId
  INNER JOIN schulform ON schulform.Id = schulgliederung.SchulformID
  INNER JOIN lehrer ON lehrer.Id = gruppe.LehrerId1
  LEFT OUTER JOIN (
    SELECT schuelerverantwortlicher.SchuelerId AS StudentId, person.Nachname AS NameMutter,
           person.Rufname AS VornameMutter
    FROM schuelerverantwortlicher
      LEFT OUTER JOIN verantwortlicher ON verantwortlicher.Id = schuelerverantwortlicher.VerantwortlicherId
      LEFT OUTER JOIN person ON person.Id = verantwortlicher.Id
    WHERE verantwortlicher.Erziehungsberechtigt = 1 AND verantwortlicher.Art = 0
    GROUP BY schuelerverantwortlicher.SchuelerId
  ) AS Mutter ON schueler.Id = Mutter.StudentId
  LEFT OUTER JOIN (
    SELECT schuelerverantwortlicher.SchuelerId AS StudentId, person.Nachname AS NameVater,
           person.Rufname AS VornameVater
    FROM schuelerverantwortlicher
      LEFT OUTER JOIN verantwortlicher ON verantwortlicher.Id = schuelerverantwortlicher.VerantwortlicherId
      LEFT OUTER JOIN person ON person.Id = verantwortlicher.Id
    WHERE verantwortlicher.Erziehungsberechtigt = 1 AND verantwortlicher.Art = 1
    GROUP BY schuelerverantwortlicher.SchuelerId
  ) AS Vater ON schueler.Id = Vater.StudentId
  CROSS JOIN person
  LEFT OUTER JOIN bild ON person.Id = bild.Id
  LEFT OUTER JOIN konfession ON person.KonfessionId = konfession.Id
  LEFT OUTER JOIN landiso ON person.StaatsangehoerigkeitId = landiso.Id
  LEFT OUTER JOIN adresse ON person.Id = adresse.PersonId AND adresse.Hauptwohnsitz = 1
  LEFT OUTER JOIN ort ON ort.Id = adresse.OrtId
  LEFT OUTER JOIN (SELECT * FROM kontakt WHERE kontakt.Art = 0 GROUP BY kontakt.PersonId) AS Telefon
    ON person.Id = Telefon.PersonId
  LEFT OUTER JOIN (SELECT * FROM kontakt WHERE kontakt.Art = 1 GROUP BY kontakt.PersonId) AS EMail
    ON person.Id = EMail.PersonId
  LEFT OUTER JOIN (SELECT * FROM kontakt WHERE kontakt.Art = 3 GROUP BY kontakt.PersonId) AS Fax
    ON person.Id = Fax.PersonId
WHERE schueler.Id = person.Id AND schuljahr.Aktuell = 1
ORDER BY person.Nachname, person.Vornamen
