#pragma once
// The tables of an exchange file as the writer creates them, shared by writer and reader.

#include <QList>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
class Query;
class RecordReader;
}  // namespace db

namespace austausch {

struct Spalte {
  const char* name;
  const char* typ;
};

const QList<Spalte>& SpaltenEinstellungen();
const QList<Spalte>& SpaltenSchueler();
const QList<Spalte>& SpaltenNotensammlung();
const QList<Spalte>& SpaltenDokumente();
const QList<Spalte>& SpaltenTB();
const QList<Spalte>& SpaltenFormulare();
const QList<Spalte>& SpaltenFaecher();

// "CREATE TABLE IF NOT EXISTS <ATabelle> (...)" of those columns.
QString CreateTable(const QString& ATabelle, const QList<Spalte>& ASpalten);

// The names of the columns of ATabelle on AConnection; empty when there is no such table.
QStringList SpaltenNamen(const db::Connection& AConnection, const QString& ATabelle);
// The names of AWanted that AHave holds too (compared without regard to case), in AWanted's spelling,
// leaving out AOhne.
QStringList Gemeinsam(const QStringList& AWanted, const QStringList& AHave, const QStringList& AOhne = {});

// CopyFieldToParam that keeps a NULL as NULL: an exchange file tells "no value" from an empty text.
void WertKopieren(const db::RecordReader& AQuelle, db::Query& AZiel, const QString& ASpalte);

// The INSERT of these columns with a parameter of the same name each.
QString InsertSql(const QString& ATabelle, const QStringList& ASpalten);

}  // namespace austausch
