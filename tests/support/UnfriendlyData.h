#pragma once
// Unfriendly data for tests: what real files of schools hold and friendly fixtures lack. Needs a data
// file open on dmData with the settings store bound (OpenFileFixture or a file made by the wizard).
//
// addUnfriendlyData puts into that file:
//  - short selection lists (SCHULFORM, KONFESSION, RE, ABSCHLUSS, PROFIL, LEHRER, BETREUER, STAAT) that
//    lack the pupils' values: school form, religion, religious-education class, leaving qualification,
//    profile, class teacher, carer and nationality of every pupil below are missing from their lists;
//    year level 15 lies outside the school's levels; the guardian's salutation "Dr." and kind "XY" are
//    no entries of their boxes;
//  - pupils with names outside Windows-1252 (Ł, ş, ğ, a combining diaeresis), one without first name,
//    one in class "4<a/b>" and one whose class "3a" has a year level that does not match it;
//  - two grade rows under one key (school year, half-year, pupil, subject) in the current half-year,
//    and a grade in a subject missing from the subject list;
//  - text modules whose codes are longer than 20 characters and share a prefix
//    ("Arbeitsverhalten_gut1", "Arbeitsverhalten_gut2");
//  - empty school data: category "Schule" is removed and the school object read again.
//
// fileRows lists every row of every table of that file, so a test compares the file before and after
// a window ran: "nothing changed" is rowChanges(before, fileRows()) == "".

#include <QString>
#include <QStringList>
#include <string>

namespace db {
class Connection;
}

namespace test {

struct UnfriendlyData {
  // Pupil IDs.
  qint64 lukasz = 0;       // Łukasiewicz, Łukasz: class "3a" at level 15, every list value missing
  qint64 ayse = 0;         // Doğan, Ayşe: class "4<a/b>", two grade rows under one key
  qint64 zoe = 0;          // "Zoe" + combining diaeresis, "Mu" + combining diaeresis + "ller"
  qint64 ohneVorname = 0;  // Yılmaz, no first name (NULL)
  QList<qint64> pupils;    // all of them, in that order
  int sj = 0;              // school year (start year) and half-year of the grade rows
  int hj = 0;
  QString fach;            // subject key of the duplicate grade rows ("D", in the subject list)
  QString fachFremd;       // subject key missing from the subject list
};

// Fills the open data file as described above; fails the running test when a write fails.
UnfriendlyData addUnfriendlyData();
// The open file as older versions left it: without the unique key of its grade entries, so that a test
// can store doubled keys.
void ohneEindeutigeNoten();

// Every row of every table of the file as "table|quote(col1)|quote(col2)|...", tables by name and rows
// by rowid; quote() keeps NULL, texts, numbers and BLOBs apart, so equal lists mean equal contents.
QStringList fileRows(db::Connection& AConnection);
// Of dmData's connection.
QStringList fileRows();
// What changed between two fileRows lists, one line per row ("- " gone, "+ " new); empty when nothing
// did. EXPECT_EQ(rowChanges(before, fileRows()), "") shows the rows a failing test changed.
std::string rowChanges(const QStringList& ABefore, const QStringList& AAfter);

}  // namespace test
