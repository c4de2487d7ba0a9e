// The pupil import reader for the school-administration database against a real MariaDB server.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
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

// Password given to the user created in SetUpTestSuite; the failed-login test checks that no
// stored setting holds this value.
const QString kBenutzer = QStringLiteral("sekretariat");
const QString kKennwort = QStringLiteral("Sekret-2026");

// Every test shares one MariaDB server started once per suite. It holds three databases the user
// may only read: danis filled from schema.sql, leer with no tables, and kaputt with the right
// table names but no usable columns.
class DaNiS : public test::SchuelerImportFixture {
 protected:
  static void SetUpTestSuite() {
    // release() hands ownership to the static pointer, which TearDownTestSuite deletes. If start()
    // yields null, setup stops here and SetUp then fails each test through its ASSERT_NE.
    server = test::MariaDbServer::start().release();
    if (!server) return;
    QFile schema(test::dataFile("danis/schema.sql"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    // The user gets SELECT on these three databases only, so a login naming another database, or
    // another user, is refused by the server.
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
    // Each table gets a single Id column, so the reader finds the tables it looks for but its
    // query fails. This is the kaputt case in ADatabaseOfAnotherProgramIsReportedAndStagesNothing.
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
    // Stops if the base fixture's setup already failed, before the server check is reached.
    if (HasFatalFailure()) return;
    ASSERT_NE(server, nullptr);
  }

  // Answers the login dialog with l (host, port, user, password, database; TLS as the window shows it).
  void anmelden(const db::MySqlLogin& l) {
    // The handler runs later, when lesen() opens the login window, not inside this call. It
    // captures l by copy because the overload below passes a temporary that is gone by then.
    prompter.modal([=](QDialog& d) {
      EXPECT_EQ(d.windowTitle(), "Anmeldung");
      EXPECT_EQ(child<QLineEdit>(d, "eKennwort")->echoMode(), QLineEdit::Password);
      child<QLineEdit>(d, "eServer")->setText(l.host);
      child<QSpinBox>(d, "ePort")->setValue(l.port);
      child<QLineEdit>(d, "eBenutzername")->setText(l.user);
      child<QLineEdit>(d, "eKennwort")->setText(l.password);
      child<QLineEdit>(d, "eDatenbank")->setText(l.database);
      child<QPushButton>(d, "btOk")->click();
      // Clicking btOk leaves the dialog's result set, and the prompter receives that value as the
      // dialog's answer.
      return d.result();
    });
  }
  // Builds the login from the shared server's address and port for kBenutzer, so a test only
  // varies the password and the database.
  void anmelden(const QString& kennwort, const QString& datenbank) { anmelden(server->login(kBenutzer, kennwort, datenbank)); }
  // What the login window shows when it opens, then cancels it.
  void gezeigtUndAbbrechen(QString& AGezeigt) {
    // Records the window's fields as host|port|user|password|database|encrypt|verify|CA file, with
    // the checkboxes as 0 or 1. The caller's string must live until lesen() runs the queued
    // handler.
    prompter.modal([&AGezeigt](QDialog& d) {
      AGezeigt = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                     .arg(child<QLineEdit>(d, "eServer")->text())
                     .arg(child<QSpinBox>(d, "ePort")->value())
                     .arg(child<QLineEdit>(d, "eBenutzername")->text(), child<QLineEdit>(d, "eKennwort")->text(),
                          child<QLineEdit>(d, "eDatenbank")->text())
                     .arg(int(child<QCheckBox>(d, "cbVerschluesseln")->isChecked()))
                     .arg(int(child<QCheckBox>(d, "cbZertifikatPruefen")->isChecked()))
                     .arg(child<QLineEdit>(d, "eCAFile")->text());
      // Cancelling the reopened window ends the reader, so each failure case leaves nothing
      // staged.
      d.reject();
      return d.result();
    });
  }
  // Runs the DaNiS reader the way the import window would. The reader opens the login window,
  // which the handlers queued on prompter answer in order. refresh() makes the staged rows visible
  // to staged() and RowCount().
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

// Runs against danis with the right password: no message, one refused row, three staged rows.
TEST_F(DaNiS, PupilsOfTheCurrentYearWithGuardiansClassesAndSchoolForms) {
  anmelden(kKennwort, "danis");
  lesen();
  EXPECT_EQ(prompter.count("message"), 0);
  // The row without a last name is reported, the others are staged.
  ASSERT_EQ(staging.Refused().size(), 1);
  // The refused row's source text is "Name, Vorname" with an empty last name.
  EXPECT_EQ(staging.Refused().first().Quelle, ", Ole");
  // Each staged() line joins a row's fields with "|". A field the source lacks stays empty, as
  // Zander's Staat and Religion.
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
  // length(Bild) is empty for pupils without a picture and 10 for the one stored picture.
  EXPECT_EQ(staged("Name, Einschuljahr, Zugangdatum, Zugangschule, MFahrschueler, Wiederholungen, length(Bild)"),
            "Becker|2023|2023-08-01||0|1|\n"
            "Yılmaz|2021|2025-08-01|Grundschule Loga|1|0|10\n"
            "Zander|2021|2025-08-01||0|0|");
}

// A failed login says in German what went wrong (the server's text only as a detail) and opens the
// window again with what was typed, but the password.
TEST_F(DaNiS, AFailedLoginIsExplainedAndTheWindowKeepsWhatWasTyped) {
  // Listening on port 0 lets the system choose a free local port. Closing it at once leaves a port
  // where nothing accepts connections, which the unreachable case uses.
  QTcpServer frei;
  ASSERT_TRUE(frei.listen(QHostAddress::LocalHost));
  const int ohneServer = frei.serverPort();
  frei.close();
  struct Fall {
    const char* name;
    db::MySqlLogin login;
    const char* meldung;
  };
  db::MySqlLogin falsch = server->login(kBenutzer, "falsch", "danis");
  db::MySqlLogin unerreichbar = server->login(kBenutzer, kKennwort, "danis");
  unerreichbar.port = ohneServer;
  db::MySqlLogin fehlt = server->login(kBenutzer, kKennwort, "fehlt");
  db::MySqlLogin unbekannt = server->login("niemand", kKennwort, "danis");
  // For each case the queue is: answer the login, acknowledge the error with OK, then read and
  // cancel the reopened window. lesen() consumes these in that order.
  for (const Fall& f : {Fall{"wrong password", falsch, "Benutzername oder Kennwort ist falsch."},
                        Fall{"unknown user", unbekannt, "Benutzername oder Kennwort ist falsch."},
                        Fall{"no server at the port", unerreichbar,
                             "Der Server „127.0.0.1“ ist unter Port %1 nicht erreichbar."},
                        Fall{"missing database", fehlt, "Die Datenbank „fehlt“ gibt es auf dem Server nicht"}}) {
    SCOPED_TRACE(f.name);
    anmelden(f.login);
    prompter.button(ui::mrOk);
    QString gezeigt;
    gezeigtUndAbbrechen(gezeigt);
    lesen();
    // The error message is the entry just before the reopened login window, so it sits second to
    // last.
    const ui::Shown meldung = prompter.shown().at(prompter.shown().size() - 2);
    // Only the unreachable case's text has a %1, which arg() fills with the closed port. The other
    // texts come through unchanged.
    EXPECT_TRUE(meldung.content.startsWith("Keine Verbindung zur Datenbank möglich\n\n" +
                                           QString::fromUtf8(f.meldung).arg(ohneServer)))
        << meldung.content.toStdString();
    // The server's own (English) text comes last, as a detail.
    EXPECT_TRUE(meldung.content.contains("\n\nMeldung des Servers: ")) << meldung.content.toStdString();
    // The password field comes back empty, and both TLS boxes are unchecked, since no case chose
    // TLS.
    EXPECT_EQ(gezeigt, QStringLiteral("127.0.0.1|%1|%2||%3|0|0|").arg(f.login.port).arg(f.login.user, f.login.database));
    EXPECT_EQ(staging.RowCount(), 0);
  }
  // The next import proposes the last login's values, and the password is stored nowhere.
  QString gezeigt;
  gezeigtUndAbbrechen(gezeigt);
  lesen();
  // The loop's last case logged in to database "fehlt", so its user and database are proposed. The
  // password is again left empty.
  EXPECT_EQ(gezeigt, QStringLiteral("127.0.0.1|%1|sekretariat||fehlt|0|0|").arg(server->port()));
  // The connection values are stored under the program's user key plus "\MySQL", or under "\MySQL"
  // alone when klProg is null.
  const auto settings = sys::userSettings((klProg ? klProg->RegKeyUser : QString()) + "\\MySQL");
  for (const QString& key : settings->allKeys())
    EXPECT_NE(settings->value(key).toString(), kKennwort) << key.toStdString();
}

TEST_F(DaNiS, ADatabaseOfAnotherProgramIsReportedAndStagesNothing) {
  struct Case {
    const char* datenbank;
    const char* meldung;
  };
  // An empty database is told apart from one whose query fails; each gets its own message and
  // stages no rows.
  for (const Case& c : {Case{"leer", "ist keine Datenbank der Schülerverwaltung DaNiS"},
                        Case{"kaputt", "Die Schülerdaten konnten nicht aus der Datenbank gelesen werden."}}) {
    anmelden(kKennwort, QString::fromUtf8(c.datenbank));
    prompter.button(ui::mrOk);
    lesen();
    EXPECT_TRUE(prompter.last().content.contains(QString::fromUtf8(c.meldung))) << c.datenbank << ": "
                                                                                << prompter.last().content.toStdString();
    EXPECT_EQ(staging.RowCount(), 0) << c.datenbank;
  }
  // A cancelled login reads nothing and says nothing.
  const int shown = prompter.count("message");
  // Rejecting the login window itself, with nothing queued after it, must add no message.
  prompter.modal([](QDialog& d) {
    d.reject();
    return d.result();
  });
  lesen();
  EXPECT_EQ(prompter.count("message"), shown);
  EXPECT_EQ(staging.RowCount(), 0);
}

// "localhost" with a port goes over TCP to that port, not to the default socket.
TEST_F(DaNiS, LocalhostWithAPortConnectsOverTcp) {
  db::MySqlLogin l = server->login(kBenutzer, kKennwort, "danis");
  l.host = "localhost";
  anmelden(l);
  lesen();
  EXPECT_EQ(prompter.count("message"), 0) << prompter.last().content.toStdString();
  EXPECT_EQ(staging.RowCount(), 3);
}

// Calls MySqlConnection directly, without the window, first on the shared server without TLS and
// then on a second server started with TLS.
TEST_F(DaNiS, TlsIsUsedWhenTheServerOffersIt) {
  db::MySqlConnection plain;
  ASSERT_TRUE(plain.connect(server->login(kBenutzer, kKennwort, "danis"))) << plain.lastError().toStdString();
  EXPECT_FALSE(plain.tlsActive());

  // A second server with TLS, owned by this test and stopped when it ends.
  const std::unique_ptr<test::MariaDbServer> tls = test::MariaDbServer::start(true);
  ASSERT_TRUE(tls);
  ASSERT_TRUE(tls->adminExec("CREATE USER 'lehrer'@'%' IDENTIFIED BY 'Tafel-1'"));
  db::MySqlConnection c;
  ASSERT_TRUE(c.connect(tls->login("lehrer", "Tafel-1", {}))) << c.lastError().toStdString();
  EXPECT_TRUE(c.tlsActive());
  // A wrong password is still refused over TLS.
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
  // An empty caFile with verify set means the system's authorities, which the test expects to
  // refuse the server's certificate.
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
    // Every case that connects does so over TLS, so tlsActive matches connects.
    EXPECT_EQ(v.tlsActive(), k.connects) << k.name;
    if (!k.connects) {
      // Each refusal must give its reason in German, with both "TLS" and "abgelehnt" in the text.
      EXPECT_TRUE(v.lastError().contains("TLS")) << k.name << ": " << v.lastError().toStdString();
      EXPECT_TRUE(v.lastError().contains("abgelehnt")) << k.name << ": " << v.lastError().toStdString();
    }
  }
}

// The login window offers TLS: encrypted, the certificate checked against a CA file; the choice is
// stored with the other connection values and used for the login.
TEST_F(DaNiS, TheLoginWindowsTlsSettingsAreStoredAndUsed) {
  const std::unique_ptr<test::MariaDbServer> tls = test::MariaDbServer::start(true);
  ASSERT_TRUE(tls);
  // leer is empty on this server, so a login that succeeds ends in the "keine Datenbank der
  // Schülerverwaltung DaNiS" message.
  ASSERT_TRUE(tls->adminExec("CREATE DATABASE leer;\nCREATE USER 'lehrer'@'%' IDENTIFIED BY 'Tafel-1';\n"
                             "GRANT SELECT ON leer.* TO 'lehrer'@'%'"));
  struct Fall {
    const char* name;
    test::MariaDbServer* ziel;
    bool verschluesseln;
    bool pruefen;
    QString caFile;
    const char* meldung;
  };
  const QString fremd = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
  for (const Fall& f : {Fall{"encrypted, server without TLS", server, true, false, {}, "(TLS) an"},
                        Fall{"checked against another authority", tls.get(), false, true, fremd, "Keine gesicherte Verbindung"},
                        Fall{"checked against its own certificate", tls.get(), false, true, tls->certificateFile(),
                             "ist keine Datenbank der Schülerverwaltung DaNiS"}}) {
    SCOPED_TRACE(f.name);
    const db::MySqlLogin l = f.ziel == server ? server->login(kBenutzer, kKennwort, "danis") : tls->login("lehrer", "Tafel-1", "leer");
    prompter.modal([&](QDialog& d) {
      child<QLineEdit>(d, "eServer")->setText(l.host);
      child<QSpinBox>(d, "ePort")->setValue(l.port);
      child<QLineEdit>(d, "eBenutzername")->setText(l.user);
      child<QLineEdit>(d, "eKennwort")->setText(l.password);
      child<QLineEdit>(d, "eDatenbank")->setText(l.database);
      // Checking the certificate is set first; the encryption box is only set when no check is
      // asked, and in every case it ends checked.
      child<QCheckBox>(d, "cbZertifikatPruefen")->setChecked(f.pruefen);
      if (!f.pruefen) child<QCheckBox>(d, "cbVerschluesseln")->setChecked(f.verschluesseln);
      EXPECT_TRUE(child<QCheckBox>(d, "cbVerschluesseln")->isChecked());
      // The CA file field is enabled only while the certificate check is on.
      EXPECT_EQ(child<QLineEdit>(d, "eCAFile")->isEnabled(), f.pruefen);
      child<QLineEdit>(d, "eCAFile")->setText(f.caFile);
      child<QPushButton>(d, "btOk")->click();
      return d.result();
    });
    prompter.button(ui::mrOk);
    QString gezeigt;
    // Only the case whose expected text names DaNiS gets past the login; only failed logins reopen
    // the window, so only those queue a read-and-cancel.
    const bool verbunden = QString::fromUtf8(f.meldung).contains("DaNiS");
    if (!verbunden) gezeigtUndAbbrechen(gezeigt);
    lesen();
    // A connected case's message is the last shown; a failed one's is just before the reopened
    // window.
    const ui::Shown meldung = verbunden ? prompter.last() : prompter.shown().at(prompter.shown().size() - 2);
    EXPECT_TRUE(meldung.content.contains(QString::fromUtf8(f.meldung))) << meldung.content.toStdString();
    if (!verbunden) {
      EXPECT_EQ(gezeigt, QStringLiteral("127.0.0.1|%1|%2||%3|1|%4|%5")
                             .arg(l.port)
                             .arg(l.user, l.database)
                             .arg(int(f.pruefen))
                             .arg(f.caFile));
    }
    const auto settings = sys::userSettings((klProg ? klProg->RegKeyUser : QString()) + "\\MySQL");
    // All three cases ended with encryption checked, so the stored TLSErzwingen is true in each.
    EXPECT_TRUE(settings->value("TLSErzwingen").toBool());
    EXPECT_EQ(settings->value("ZertifikatPruefen").toBool(), f.pruefen);
    EXPECT_EQ(settings->value("CAFile").toString(), f.caFile);
    EXPECT_EQ(staging.RowCount(), 0);
  }
}

}  // namespace
