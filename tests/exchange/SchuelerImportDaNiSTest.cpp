// The pupil import reader for the school-administration database against a real MariaDB server.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QSpinBox>

#include "core/KLProg.h"
#include "exchange/fMySqlAnmeldung.h"
#include "platform/sys/UserSettings.h"
#include "tests/exchange/SchuelerImportFixture.h"
#include "tests/support/MariaDbServer.h"
#include "tests/support/TempDir.h"

namespace {

using test::child;

const QString kBenutzer = QStringLiteral("sekretariat");
const QString kKennwort = QStringLiteral("Sekret-2026");

class DaNiS : public test::SchuelerImportFixture {
 protected:
  static void SetUpTestSuite() {
    server = test::MariaDbServer::start().release();
    if (!server) return;
    QFile schema(test::dataFile("danis/schema.sql"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    ASSERT_TRUE(server->adminExec(
        "CREATE DATABASE danis CHARACTER SET utf8mb4;\n"
        "CREATE DATABASE leer;\n"
        "CREATE DATABASE kaputt;\n"
        "CREATE USER '" + kBenutzer + "'@'%' IDENTIFIED BY '" + kKennwort + "';\n"
        "GRANT SELECT ON danis.* TO '" + kBenutzer + "'@'%';\n"
        "GRANT SELECT ON leer.* TO '" + kBenutzer + "'@'%';\n"
        "GRANT SELECT ON kaputt.* TO '" + kBenutzer + "'@'%'"));
    ASSERT_TRUE(server->adminExec(QString::fromUtf8(schema.readAll()), "danis"));
    // A database with the right table names and nothing in them that the query needs.
    QString kaputt;
    for (const char* t : {"schueler", "jahrgangsdaten", "gruppe", "schulgliederung", "schuljahr", "schulform", "lehrer",
                          "schuelerverantwortlicher", "verantwortlicher", "person", "bild", "konfession", "landiso",
                          "adresse", "ort", "kontakt"})
      kaputt += QStringLiteral("CREATE TABLE %1 (Id INT);\n").arg(t);
    ASSERT_TRUE(server->adminExec(kaputt, "kaputt"));
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    SchuelerImportFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(server, nullptr);
  }

  // Answers the login dialog.
  void anmelden(const QString& kennwort, const QString& datenbank) {
    const db::MySqlLogin l = server->login(kBenutzer, kennwort, datenbank);
    prompter.modal([=](QDialog& d) {
      EXPECT_EQ(d.windowTitle(), "Anmeldung");
      EXPECT_EQ(child<QLineEdit>(d, "eKennwort")->echoMode(), QLineEdit::Password);
      child<QLineEdit>(d, "eServer")->setText(l.host);
      child<QSpinBox>(d, "ePort")->setValue(l.port);
      child<QLineEdit>(d, "eBenutzername")->setText(l.user);
      child<QLineEdit>(d, "eKennwort")->setText(l.password);
      child<QLineEdit>(d, "eDatenbank")->setText(l.database);
      child<QPushButton>(d, "btOk")->click();
      return d.result();
    });
  }
  void lesen() {
    TSchuelerImportQuelle q;
    q.Art = ".DANIS";
    const TSchuelerImportReader leser = SchuelerImportReaderFuer(q.Art);
    ASSERT_NE(leser, nullptr);
    leser(q, staging);
    staging.Table().refresh();
  }

  static test::MariaDbServer* server;
};

test::MariaDbServer* DaNiS::server = nullptr;

TEST_F(DaNiS, PupilsOfTheCurrentYearWithGuardiansClassesAndSchoolForms) {
  anmelden(kKennwort, "danis");
  lesen();
  EXPECT_EQ(prompter.count("message"), 0);
  // The row without a last name is reported, the others are staged.
  ASSERT_EQ(staging.Refused().size(), 1);
  EXPECT_EQ(staging.Refused().first().Quelle, ", Ole");
  EXPECT_EQ(staged("Name, Vorname, Rufname, Geschlecht, Klasse, Stufe, Schulform, Klassenlehrer, SIDCode, Staat, Religion"),
            "Becker|Tom|Tom|M|4b|4|GS|HEI|S-1002|DE|EV\n"
            "Yılmaz|Deniz Elif|Deniz|W|6a|6|OBS|KRU|S-1001|TR|IS\n"
            "Zander|Mia|Mia|W|6a|6|OBS|KRU|S-1004||");
  EXPECT_EQ(staged("Name, EB1Anrede, EB1Name, EB1Vorname, EB2Anrede, EB2Name, EB2Vorname"),
            "Becker||||||\n"
            "Yılmaz|Herr|Yılmaz|Murat|Frau|Yılmaz|Ayşe\n"
            "Zander||||||");
  EXPECT_EQ(staged("Name, Geburtsdatum, Geburtsort, Strasse, Linie, PLZ, Ort, Ortsteil, Telefon, EMail, Fax"),
            "Becker|2017-11-02|Emden||||||||\n"
            "Yılmaz|2015-03-14|Leer|Hafenstraße 3|L12|26789|Leer|Loga|0491 12345|familie@example.org|0491 12346\n"
            "Zander|2015-01-20|Leer||||||||");
  EXPECT_EQ(staged("Name, Einschuljahr, Zugangdatum, Zugangschule, MFahrschueler, Wiederholungen, length(Bild)"),
            "Becker|2023|2023-08-01||0|1|\n"
            "Yılmaz|2021|2025-08-01|Grundschule Loga|1|0|10\n"
            "Zander|2021|2025-08-01||0|0|");
}

TEST_F(DaNiS, FailuresAreReportedAndStageNothing) {
  struct Case {
    const char* kennwort;
    const char* datenbank;
    const char* meldung;
  };
  for (const Case& c : {Case{"falsch", "danis", "Keine Verbindung zur Datenbank möglich"},
                        Case{"Sekret-2026", "leer", "ist keine Datenbank der Schülerverwaltung DaNiS"},
                        Case{"Sekret-2026", "kaputt", "Die Schülerdaten konnten nicht aus der Datenbank gelesen werden."}}) {
    anmelden(QString::fromUtf8(c.kennwort), QString::fromUtf8(c.datenbank));
    prompter.button(ui::mrOk);
    lesen();
    EXPECT_TRUE(prompter.last().content.contains(QString::fromUtf8(c.meldung))) << c.datenbank << ": "
                                                                                << prompter.last().content.toStdString();
    EXPECT_EQ(staging.RowCount(), 0) << c.datenbank;
  }
  // A cancelled login reads nothing and says nothing.
  const int shown = prompter.count("message");
  prompter.modal([](QDialog& d) {
    d.reject();
    return d.result();
  });
  lesen();
  EXPECT_EQ(prompter.count("message"), shown);
  EXPECT_EQ(staging.RowCount(), 0);
}

TEST_F(DaNiS, TlsIsUsedWhenTheServerOffersIt) {
  db::MySqlConnection plain;
  ASSERT_TRUE(plain.connect(server->login(kBenutzer, kKennwort, "danis"))) << plain.lastError().toStdString();
  EXPECT_FALSE(plain.tlsActive());

  const std::unique_ptr<test::MariaDbServer> tls = test::MariaDbServer::start(true);
  ASSERT_TRUE(tls);
  ASSERT_TRUE(tls->adminExec("CREATE USER 'lehrer'@'%' IDENTIFIED BY 'Tafel-1'"));
  db::MySqlConnection c;
  ASSERT_TRUE(c.connect(tls->login("lehrer", "Tafel-1", {}))) << c.lastError().toStdString();
  EXPECT_TRUE(c.tlsActive());
  EXPECT_FALSE(c.connect(tls->login("lehrer", "falsch", {})));

  // Required TLS and a checked certificate: a server without TLS, or with a certificate no named or
  // system authority confirms, is refused with a German reason.
  const QString fremd = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
  struct Case {
    const char* name;
    bool tlsServer;
    bool require;
    bool verify;
    QString caFile;
    bool connects;
  };
  for (const Case& k : {Case{"required, server without TLS", false, true, false, {}, false},
                        Case{"checked, server without TLS", false, false, true, tls->certificateFile(), false},
                        Case{"required, server with TLS", true, true, false, {}, true},
                        Case{"checked against its own certificate", true, false, true, tls->certificateFile(), true},
                        Case{"checked against the system's authorities", true, false, true, {}, false},
                        Case{"checked against another authority", true, true, true, fremd, false}}) {
    db::MySqlLogin l = k.tlsServer ? tls->login("lehrer", "Tafel-1", {}) : server->login(kBenutzer, kKennwort, "danis");
    l.requireTls = k.require;
    l.verifyCertificate = k.verify;
    l.caFile = k.caFile;
    db::MySqlConnection v;
    EXPECT_EQ(v.connect(l), k.connects) << k.name << ": " << v.lastError().toStdString();
    EXPECT_EQ(v.tlsActive(), k.connects) << k.name;
    if (!k.connects) {
      EXPECT_TRUE(v.lastError().contains("TLS")) << k.name << ": " << v.lastError().toStdString();
      EXPECT_TRUE(v.lastError().contains("abgelehnt")) << k.name << ": " << v.lastError().toStdString();
    }
  }
}

TEST_F(DaNiS, TheImportRequiresTlsWhenSetAndReadsNothingWithoutIt) {
  const auto settings = sys::userSettings((klProg ? klProg->RegKeyUser : QString()) + "\\MySQL");
  settings->setValue("TLSErzwingen", true);
  settings->sync();
  anmelden(kKennwort, "danis");
  prompter.button(ui::mrOk);
  lesen();
  settings->remove("TLSErzwingen");
  settings->sync();
  EXPECT_TRUE(prompter.last().content.contains("Keine Verbindung zur Datenbank möglich"));
  EXPECT_TRUE(prompter.last().content.contains("keine verschlüsselte Verbindung (TLS)"))
      << prompter.last().content.toStdString();
  EXPECT_EQ(staging.RowCount(), 0);
}

}  // namespace
