/*
 * Builds a mailto: URL from a message and hands the message to the desktop, preferring xdg-email
 * with separate arguments and falling back to opening the URL; mailFailureText turns a nonzero
 * result into German text for the user.
 */
#include "platform/sys/Mail.h"

#include "platform/sys/Shell.h"

#include <QStandardPaths>
#include <QUrl>

namespace sys {

namespace {

QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

}  // namespace

QString mailtoUrl(const MailMessage& m) {
  QStringList query;
  if (!m.subject.isEmpty()) query << QStringLiteral("subject=") + encoded(m.subject);
  if (!m.body.isEmpty()) query << QStringLiteral("body=") + encoded(m.body);
  QString url = QStringLiteral("mailto:") + encoded(m.toAddress).replace(QStringLiteral("%40"), QStringLiteral("@"));
  if (!query.isEmpty()) url += QLatin1Char('?') + query.join(QLatin1Char('&'));
  return url;
}

int sendMail(const MailMessage& m) {
  const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (!xdgEmail.isEmpty()) {
    // Subject and body are passed as UTF-8.
    QStringList args{QStringLiteral("--utf8")};
    if (!m.subject.isEmpty()) args << QStringLiteral("--subject") << m.subject;
    if (!m.body.isEmpty()) args << QStringLiteral("--body") << m.body;
    if (!m.attachment.isEmpty()) args << QStringLiteral("--attach") << m.attachment;
    // An address is never read as an option of xdg-email.
    if (!m.toAddress.isEmpty() && !m.toAddress.startsWith(QLatin1Char('-'))) args << m.toAddress;
    return runDesktopHelper(xdgEmail, args);
  }
  // Without xdg-email the attachment is dropped, as the mailto: URL carries none.
  return desktopOpen(mailtoUrl(m));
}

QString mailFailureText(int result) {
  // xdg-email ends with 3 when no mail program is set up for the desktop.
  if (result == 3 || result == -1)
    return QStringLiteral("Es ist kein E-Mail-Programm eingerichtet, das die E-Mail übernehmen kann.\n\n"
                          "Bitte installieren Sie ein E-Mail-Programm (z. B. Thunderbird) und legen Sie es in den "
                          "Systemeinstellungen unter \"Standardanwendungen\" als Programm für E-Mails fest.");
  return QStringLiteral("Die E-Mail konnte nicht an das E-Mail-Programm übergeben werden (Fehlercode %1).").arg(result);
}

}  // namespace sys
