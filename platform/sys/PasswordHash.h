#pragma once
// Passwords are kept only as salted, slow hashes (PBKDF2-HMAC-SHA256) in a self-describing text:
// "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>". Texts written by older versions hold
// the password itself; verifyPassword accepts both so that those files still open.

#include <QString>

namespace sys {

constexpr int kPasswordHashIterations = 600000;

// The hash text of password with a fresh random salt; empty when no random salt could be had.
QString hashPassword(const QString& password, int iterations = kPasswordHashIterations);
// True when stored starts like a hash text (then it is never compared as clear text).
bool isPasswordHash(const QString& stored);
// True when password matches stored: a hash text, or the clear text of older versions. A malformed
// hash text or one with an absurd iteration count matches nothing. Compares in constant time.
bool verifyPassword(const QString& password, const QString& stored);

}  // namespace sys
