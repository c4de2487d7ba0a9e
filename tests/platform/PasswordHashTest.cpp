/*
 * Tests password hashing. A hash is stored as four '$'-separated parts: the "pbkdf2-sha256" tag,
 * the iteration count, then two further parts. The password text itself must not appear in it. A
 * stored text in hash form verifies only its own password, while any other stored text is compared
 * as clear text. Malformed hash texts match nothing.
 */
#include "platform/sys/PasswordHash.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(PasswordHash, RoundTripAndWrongPassword) {
  const QString stored = sys::hashPassword("Zeugnis-Öffnung 2024");
  const QStringList parts = stored.split('$');
  ASSERT_EQ(parts.size(), 4);
  EXPECT_EQ(parts[0], "pbkdf2-sha256");
  EXPECT_EQ(parts[1].toInt(), sys::kPasswordHashIterations);
  EXPECT_FALSE(stored.contains("Zeugnis"));
  EXPECT_TRUE(sys::isPasswordHash(stored));

  EXPECT_TRUE(sys::verifyPassword("Zeugnis-Öffnung 2024", stored));
  // Each wrong password differs from the right one only by case, by a missing or extra last
  // character, or by being empty.
  for (const char* wrong : {"zeugnis-öffnung 2024", "Zeugnis-Öffnung 202", "", "Zeugnis-Öffnung 2024 "})
    EXPECT_FALSE(sys::verifyPassword(QString::fromUtf8(wrong), stored)) << wrong;
}

TEST(PasswordHash, EachHashHasItsOwnSalt) {
  const QString a = sys::hashPassword("geheim", 1000);
  const QString b = sys::hashPassword("geheim", 1000);
  // The same password and iteration count still give different texts, yet both verify.
  EXPECT_NE(a, b);
  EXPECT_TRUE(sys::verifyPassword("geheim", a));
  EXPECT_TRUE(sys::verifyPassword("geheim", b));
}

TEST(PasswordHash, ClearTextOfOlderVersions) {
  EXPECT_FALSE(sys::isPasswordHash("geheim"));
  // A stored text not in hash form is compared exactly, so case and trailing blanks count.
  EXPECT_TRUE(sys::verifyPassword("geheim", "geheim"));
  EXPECT_FALSE(sys::verifyPassword("Geheim", "geheim"));
  EXPECT_FALSE(sys::verifyPassword("geheim ", "geheim"));
}

TEST(PasswordHash, MalformedHashTextsMatchNothing) {
  const QString good = sys::hashPassword("geheim", 1000);
  const QStringList p = good.split('$');
  const QString cases[] = {
      "pbkdf2-sha256$",
      "pbkdf2-sha256$1000$" + p[2],
      "pbkdf2-sha256$x$" + p[2] + "$" + p[3],
      "pbkdf2-sha256$0$" + p[2] + "$" + p[3],
      "pbkdf2-sha256$2000000000$" + p[2] + "$" + p[3],  // more work than any of ours may demand
      "pbkdf2-sha256$1000$!!$" + p[3],
      "pbkdf2-sha256$1000$" + p[2] + "$",
      "pbkdf2-sha256$2000$" + p[2] + "$" + p[3],  // other iteration count: other hash
      good + "$x",
  };
  // Each case still starts with the hash tag, so it counts as a hash even when broken.
  for (const QString& stored : cases) {
    EXPECT_TRUE(sys::isPasswordHash(stored)) << stored.toStdString();
    EXPECT_FALSE(sys::verifyPassword("geheim", stored)) << stored.toStdString();
    EXPECT_FALSE(sys::verifyPassword(stored, stored)) << "never compared as clear text: " << stored.toStdString();
  }
}
