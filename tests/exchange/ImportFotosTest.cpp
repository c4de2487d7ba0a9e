// The pupil photo import on an open data file with pictures written by the test.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "exchange/fImportFotosSchueler.h"
#include "platform/db/Query.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/OpenFileFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "platform/sys/PasswordHash.h"

namespace {

// A uniformly coloured picture of w by h pixels, encoded as JPEG.
QByteArray jpeg(int w, int h) { return test::imageBytes(Qt::darkGreen, "JPG", w, h); }

// A camera picture: the pixels as the sensor saw them and an EXIF orientation that turns them
// clockwise by 90 degrees.
QByteArray cameraJpeg(int w, int h) {
  // The length is given explicitly because the literal contains NUL bytes, which would otherwise
  // end the string early.
  const QByteArray tiff("MM\0*\0\0\0\x08" "\0\x01" "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0" "\0\0\0\0", 26);
  // The six bytes of the Exif header also include NULs, so their count is passed.
  const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray app1("\xFF\xE1", 2);
  // A JPEG segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34.
  const int len = int(exif.size()) + 2;
  // The length is written high byte first.
  app1 += char(len >> 8);
  app1 += char(len & 0xFF);
  app1 += exif;
  QByteArray data = jpeg(w, h);
  // Offset 2 lies right after the JPEG start marker, so the APP1 segment becomes the first segment
  // of the file.
  data.insert(2, app1);
  return data;
}

class ImportFotos : public test::OpenFileFixture {
 protected:
  void SetUp() override {
    OpenFileFixture::SetUp();
    if (HasFatalFailure()) return;
    // All six pupils are in class 5a. There are two Annas named Müller and Mueller with one birth
    // date, two Paul Schmidts who differ only by birth date, Lena Berg born 29 February, and Emre
    // Kaya.
    for (const auto& [name, vorname, geburt] :
         QList<std::tuple<QString, QString, QString>>{{"Müller", "Anna", "2012-05-03"},
                                                      {"Mueller", "Anna", "2012-05-03"},
                                                      {"Schmidt", "Paul", "2011-01-10"},
                                                      {"Schmidt", "Paul", "2011-07-22"},
                                                      {"Berg", "Lena", "2012-02-29"},
                                                      {"Kaya", "Emre", "2012-09-09"}}) {
      db::Query q(&dmData->DBConnection,
                  "INSERT INTO Schueler (Name, Vorname, Geburtsdatum, Klasse) VALUES (:N, :V, :G, '5a')");
      q.setParam("N", name);
      q.setParam("V", vorname);
      q.setParam("G", geburt);
      ASSERT_TRUE(q.execute());
    }
    const auto put = [&](const QString& n, const QByteArray& data) { writeFile(pictures.file(n), data); };
    put("Müller, Anna.jpg", jpeg(40, 50));
    // The name ends in .png but the bytes are a JPEG; the test still expects this picture to be
    // imported.
    put("mueller_anna_03052012.png", jpeg(40, 50));
    put("Schmidt_Paul.jpg", jpeg(40, 50));                    // two pupils of that name: not stored
    put("Schmidt_Paul_22072011.jpg", jpeg(40, 50));           // the date tells them apart
    put("Berg_Lena_01012012.jpg", jpeg(40, 50));              // another birth date: not stored
    put("Kaya_Emre.jpeg", cameraJpeg(60, 30));                // taken with the camera turned
    put("Kaya_Emre.JPG", jpeg(40, 50));                       // a second picture of the same pupil
    put("Niemand_Hier.jpg", jpeg(40, 50));
    put("kaputt_bild.jpg", "kein Bild");
    put("Berg_Lena.gif", jpeg(40, 50));                       // not offered
  }

  QByteArray bild(const QString& name, const QString& vorname, const QString& geburt) {
    db::Query q(&dmData->DBConnection, "SELECT Bild FROM Schueler WHERE Name=:N AND Vorname=:V AND Geburtsdatum=:G");
    q.setParam("N", name);
    q.setParam("V", vorname);
    q.setParam("G", geburt);
    // Empty both when no pupil matches and when the pupil has no picture.
    return q.open() && !q.eof() ? q.asBlob("Bild") : QByteArray();
  }

  test::TempDir pictures;
  test::ScriptedPrompter prompter;
};

// The entries are sorted, so comparisons do not depend on the order in which the window fills its
// lists.
QStringList items(const QListWidget* l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
  out.sort();
  return out;
}

TEST_F(ImportFotos, EachPictureReachesExactlyOnePupilOrIsListed) {
  prompter.modal([&](QDialog& d) {
    auto& f = static_cast<TfrmImportFotosSchueler&>(d);
    // The import button stays hidden until a folder has been chosen.
    EXPECT_TRUE(f.btImport->isHidden());
    // Queues the folder that the folder dialog will answer with.
    prompter.file(pictures.path());
    f.btAuswahlBilderordner->click();
    // Nine of the ten files are offered: only the .gif is left out, while the unreadable
    // kaputt_bild.jpg is still offered.
    EXPECT_EQ(f.FFilelist.size(), 9);
    EXPECT_FALSE(f.FFilelist.contains("Berg_Lena.gif"));
    EXPECT_FALSE(f.btImport->isHidden());
    f.btImport->click();
    // Five pictures reach a pupil: Müller, mueller with its date, Schmidt with the date of the
    // second Paul, and both Kaya files. The second Kaya file is marked "!!".
    EXPECT_EQ(f.lbAnzahl->text(), "5 Bilder importiert");
    EXPECT_EQ(items(f.lbx), (QStringList{"Kaya, Emre", "Kaya, Emre !!", "Müller, Anna", "Schmidt, Paul 22.07.2011",
                                         "mueller, anna 03.05.2012"}));
    const QStringList fehler = items(f.lbxFehler);
    EXPECT_EQ(fehler.size(), 4);
    for (const char* datei : {"Schmidt_Paul.jpg", "Berg_Lena_01012012.jpg", "Niemand_Hier.jpg", "kaputt_bild.jpg"})
      EXPECT_EQ(fehler.filter(QString(datei) + ": ").size(), 1) << datei;
    // The two Paul Schmidts are told apart only by birth date, which the reason names.
    EXPECT_TRUE(fehler.filter("Schmidt_Paul.jpg").first().contains("Geburtsdatum"));
    f.btOK->click();
    return d.result();
  });
  TfrmImportFotosSchueler frm;
  // execute shows the dialog, and the handler above drives it.
  EXPECT_TRUE(frm.execute("Schueler"));

  EXPECT_FALSE(bild("Müller", "Anna", "2012-05-03").isEmpty());
  EXPECT_FALSE(bild("Mueller", "Anna", "2012-05-03").isEmpty());
  EXPECT_TRUE(bild("Schmidt", "Paul", "2011-01-10").isEmpty());
  EXPECT_FALSE(bild("Schmidt", "Paul", "2011-07-22").isEmpty());
  EXPECT_TRUE(bild("Berg", "Lena", "2012-02-29").isEmpty());
  // Stored 200 pixels high as a JPEG of its own, without the camera's data.
  const QByteArray foto = bild("Mueller", "Anna", "2012-05-03");
  // A picture of 40 by 50 scaled to a height of 200 is 40 × 200 / 50 = 160 wide.
  EXPECT_EQ(QImage::fromData(foto).height(), 200);
  EXPECT_EQ(QImage::fromData(foto).width(), 160);
  // The chosen folder is remembered for the next import.
  EXPECT_EQ(klOptions->ReadDBString("DATEI", "Bilderordner", ""), pictures.path());
}

// Hostile pictures named after pupils are listed as unreadable; no pupil gets one.
TEST_F(ImportFotos, HostilePicturesAreListedAsUnreadable) {
  test::TempDir feindlich;
  const QStringList dateien{"Müller, Anna.png", "mueller_anna_03052012.png", "Schmidt_Paul_22072011.png",
                            "Berg_Lena_29022012.png", "Kaya_Emre.png"};
  const QStringList namen = test::hostilePictureFiles();
  ASSERT_EQ(dateien.size(), namen.size());
  // Every hostile content gets a file name that would match a pupil. Only the failed reading keeps
  // it from being stored.
  for (int i = 0; i < dateien.size(); ++i) writeFile(feindlich.file(dateien[i]), test::hostilePicture(namen[i]));
  prompter.modal([&](QDialog& d) {
    auto& f = static_cast<TfrmImportFotosSchueler&>(d);
    prompter.file(feindlich.path());
    f.btAuswahlBilderordner->click();
    EXPECT_EQ(f.FFilelist.size(), 5);
    f.btImport->click();
    EXPECT_EQ(f.lbx->count(), 0);
    // Each file is listed once with the reader's reason, which names it.
    const QStringList fehler = items(f.lbxFehler);
    EXPECT_EQ(fehler.size(), dateien.size());
    for (const QString& datei : dateien) {
      const QStringList zeilen = fehler.filter(datei + ": ");
      EXPECT_EQ(zeilen.size(), 1) << datei.toStdString();
      const QString zeile = zeilen.value(0);
      // The reason quotes the file name and is not the generic unreadable-picture text.
      EXPECT_TRUE(zeile.contains("\"" + datei + "\"")) << zeile.toStdString();
      EXPECT_FALSE(zeile.contains("Bild konnte nicht gelesen werden")) << zeile.toStdString();
    }
    f.btOK->click();
    return d.result();
  });
  TfrmImportFotosSchueler frm;
  frm.execute("Schueler");
  db::Query q(&dmData->DBConnection, "SELECT COUNT(*) AS N FROM Schueler WHERE Bild IS NOT NULL");
  ASSERT_TRUE(q.open());
  // None of the six pupils from SetUp has a picture afterwards.
  EXPECT_EQ(q.asInteger("N"), 0);
}

TEST_F(ImportFotos, CameraOrientationIsAppliedAndItsDataDropped) {
  TfrmImportFotosSchueler frm;
  // Calling btImportClick directly skips the dialog, so the table, folder and file list are set by
  // hand.
  frm.FTableName = "Schueler";
  frm.FImageDir = pictures.path();
  frm.FFilelist = {"Kaya_Emre.jpeg"};
  frm.btImportClick();
  EXPECT_EQ(frm.lbAnzahl->text(), "1 Bilder importiert");
  const QByteArray foto = bild("Kaya", "Emre", "2012-09-09");
  const QImage img = QImage::fromData(foto);
  EXPECT_EQ(img.height(), 200);
  // The 60 by 30 sensor picture turned upright is 30 by 60. At a height of 200 its width is 30 ×
  // 200 / 60 = 100.
  EXPECT_EQ(img.width(), 100);  // 60 x 30 turned upright
  EXPECT_FALSE(foto.contains("Exif"));
}

TEST_F(ImportFotos, ReadOnlyFileAndAdministratorPassword) {
  // On a read-only file the window refuses, and the message is answered with the queued OK.
  // ReadOnly is reset so the password part can run.
  klProg->ReadOnly = true;
  prompter.button(ui::mrOk);
  TfrmImportFotosSchueler frm;
  EXPECT_FALSE(frm.execute("Schueler"));
  EXPECT_EQ(prompter.last().instruction, "Schreibschutz aktiv");
  klProg->ReadOnly = false;

  // With an administrator password set, the prompt gets the wrong password, and the following
  // message gets OK.
  klProg->PWAdmin = sys::hashPassword("admin");
  prompter.modal(test::typePassword("falsch"));
  prompter.button(ui::mrOk);
  EXPECT_FALSE(frm.execute("Schueler"));
  // Only the pupil table.
  EXPECT_FALSE(frm.execute("Einstellungen"));
}

// A picture reaches a pupil only when family name and every first name match whole; case and accents
// do not count.
TEST_F(ImportFotos, OnlyWholeNamesMatch) {
  // Anna Kurz already has a picture. Both Kurz files must fail, so it must stay unchanged.
  const QByteArray anna = "Annas altes Foto";
  for (const auto& [name, vorname] : QList<std::pair<QString, QString>>{{"Kurz", "Anna"},
                                                                        {"Nowak", "Zoë"},
                                                                        {"de la Cruz", "José María"},
                                                                        {"Ek", "Ida Lou"},
                                                                        {"Ek", "Ida"}}) {
    db::Query q(&dmData->DBConnection, "INSERT INTO Schueler (Name, Vorname, Bild) VALUES (:N, :V, :B)");
    q.setParam("N", name);
    q.setParam("V", vorname);
    // The other pupils start with a NULL picture.
    q.setParam("B", name == "Kurz" ? QVariant(anna) : QVariant());
    ASSERT_TRUE(q.execute());
  }
  const auto bildVon = [](const QString& name, const QString& vorname) {
    db::Query q(&dmData->DBConnection, "SELECT Bild FROM Schueler WHERE Name=:N AND Vorname=:V");
    q.setParam("N", name);
    q.setParam("V", vorname);
    return q.open() && !q.eof() ? q.asBlob("Bild") : QByteArray();
  };
  TfrmImportFotosSchueler frm;
  frm.FTableName = "Schueler";
  frm.FImageDir = pictures.path();
  // "zoe" followed by a combining diaeresis must match "Zoë", which is stored with the accent as
  // part of its letter.
  const QString zoeZerlegt = QString("nowak_zoe") + QChar(0x0308);  // the accent as a character of its own
  // "Anna Maria" has a first name too many and "Ann" is only part of one, so both fail. "DE LA
  // CRUZ_Jose Maria" matches regardless of case and accents. "Ek_Ida_Lou" gives the first names
  // "Ida Lou", so only that row matches, never the one with "Ida" alone.
  frm.FFilelist = {"Kurz_Anna Maria.jpg", "Kurz_Ann.jpg", zoeZerlegt + ".jpg", "DE LA CRUZ_Jose Maria.jpg",
                   "Ek_Ida_Lou.jpg"};
  for (const QString& datei : frm.FFilelist) writeFile(pictures.file(datei), jpeg(40, 50));
  frm.btImportClick();
  EXPECT_EQ(frm.lbAnzahl->text(), "3 Bilder importiert");
  // The list shows the names as written in the file names, not as stored.
  EXPECT_EQ(items(frm.lbx), (QStringList{"DE LA CRUZ, Jose Maria", "Ek, Ida Lou", "nowak, zoe" + QString(QChar(0x0308))}));
  EXPECT_EQ(items(frm.lbxFehler), (QStringList{"Kurz_Ann.jpg: kein passender Schüler gefunden",
                                               "Kurz_Anna Maria.jpg: kein passender Schüler gefunden"}));
  EXPECT_EQ(bildVon("Kurz", "Anna"), anna);
  EXPECT_FALSE(bildVon("Nowak", "Zoë").isEmpty());
  EXPECT_FALSE(bildVon("de la Cruz", "José María").isEmpty());
  EXPECT_FALSE(bildVon("Ek", "Ida Lou").isEmpty());
  EXPECT_TRUE(bildVon("Ek", "Ida").isEmpty());
}

TEST(FotoDateiname, NameRule) {
  struct Case {
    const char* datei;
    const char* name;
    const char* vorname;
    QDate datum;
  };
  // Without an underscore, spaces split name and first name. A birth date counts only as the last
  // part and only when it is a valid DDMMYYYY date. The dotted date and the impossible 31042012
  // are dropped, while a date followed by "_x" stays part of the first name. Runs of underscores
  // count as one.
  for (const Case& c : {Case{"Müller, Anna.jpg", "Müller", "Anna", {}},
                        Case{"mueller_anna_03052012.png", "mueller", "anna", QDate(2012, 5, 3)},
                        Case{"Kurz_Tim_03.05.2012.jpg", "Kurz", "Tim", {}},
                        Case{"Kurz_Anna Maria.jpg", "Kurz", "Anna Maria", {}},
                        Case{"von Berg_Lena.jpg", "von Berg", "Lena", {}},
                        Case{"Kurz Anna 03052012.jpg", "Kurz", "Anna", QDate(2012, 5, 3)},
                        Case{"Lang_Ida_31042012.jpg", "Lang", "Ida", {}},
                        Case{"Lang.jpg", "Lang", "", {}},
                        Case{"Ott___Eva__01022013.jpg", "Ott", "Eva", QDate(2013, 2, 1)},
                        Case{"Ott_Eva_01022013_x.jpg", "Ott", "Eva 01022013 x", {}}}) {
    const TFotoName f = FotoDateinameLesen(c.datei);
    EXPECT_EQ(f.Name, QString::fromUtf8(c.name)) << c.datei;
    EXPECT_EQ(f.Vorname, QString::fromUtf8(c.vorname)) << c.datei;
    // An unrecognised date is the default QDate, which equals the empty expected date.
    EXPECT_EQ(f.Geburtsdatum, c.datum) << c.datei;
  }
}

}  // namespace
