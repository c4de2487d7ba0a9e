#pragma once
// "Anmeldung": server, port, user, password (masked) and database of a MySQL server. The password
// goes only into the login handed back; nothing of the dialog is stored.

#include <QDialog>

#include "platform/db/MySql.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

class TfrmMySqlAnmeldung : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMySqlAnmeldung(QWidget* parent = nullptr);
  // False when cancelled; ALogin then stays as it was.
  bool execute(db::MySqlLogin& ALogin);

  QLineEdit* eServer;
  QSpinBox* ePort;
  QLineEdit* eBenutzername;
  QLineEdit* eKennwort;
  QLineEdit* eDatenbank;
  QPushButton* btOk;
  QPushButton* btAbbrechen;
};
