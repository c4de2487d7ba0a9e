#pragma once
// Hands an e-mail to the desktop's mail program: xdg-email with every part as its own argument (no
// shell sees them), or, without xdg-email, a mailto: URL with every part percent-encoded given to the
// desktop's opener. The mail program shows the message for the user to send.

#include <QString>

namespace sys {

struct MailMessage {
  QString subject;
  QString body;
  QString attachment;  // a file path; empty for none
  QString toAddress;
};

// The mailto: URL of the message; the attachment is left out (mailto has none).
QString mailtoUrl(const MailMessage& message);

// 0 when the mail program took the message (or is still starting after a few seconds); otherwise the
// exit code the desktop reported, or -1 when neither xdg-email nor xdg-open exists.
int sendMail(const MailMessage& message);

// The German sentence for a result of sendMail other than 0: no mail program set up (and how to set
// one), or the code the desktop reported as a detail.
QString mailFailureText(int result);

}  // namespace sys
