#pragma once
// "Anmeldung": server, port, user, password (masked) and database of a MySQL server, and whether the
// connection is encrypted (TLS), the server's certificate checked, and against which CA file. The
// password goes only into the login handed back; the other values are stored for the next login.

#include <QDialog>

#include "platform/db/MySql.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TfrmMySqlAnmeldung : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMySqlAnmeldung(QWidget* parent = nullptr);
  // Shows ALogin (never a password); false when cancelled, ALogin then stays as it was.
  bool execute(db::MySqlLogin& ALogin);

  QLineEdit* eServer;
  QSpinBox* ePort;
  QLineEdit* eBenutzername;
  QLineEdit* eKennwort;
  QLineEdit* eDatenbank;
  QCheckBox* cbVerschluesseln;
  QCheckBox* cbZertifikatPruefen;
  QLineEdit* eCAFile;
  QPushButton* btCAFile;
  QPushButton* btOk;
  QPushButton* btAbbrechen;

 private:
  void TlsChange();
  void btCAFileClick();
};

// The connection values of the last login (server, port, user, database and the TLS settings), as
// stored for this user; the defaults when none are stored. Never a password.
db::MySqlLogin MySqlAnmeldungLaden();
void MySqlAnmeldungSpeichern(const db::MySqlLogin& ALogin);
