// Which disks count as network file systems: a share mounted through sshfs does, a local folder and
// an exFAT stick served by FUSE on this computer do not (the open reads such a file whole once).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/sys/NetworkDisk.h"
#include "tests/support/CaseBlindDisk.h"
#include "tests/support/SshShare.h"

TEST(NetworkDisk, OnlyAShareOfAnotherComputerIsANetworkDisk) {
  const QTemporaryDir local;
  ASSERT_TRUE(local.isValid());
  EXPECT_FALSE(sys::onNetworkDisk(local.path()));

  test::CaseBlindDisk stick;
  if (stick.ok()) {
    EXPECT_FALSE(sys::onNetworkDisk(stick.path()));
  }
  test::SshShare share;
  const QString mounted = share.ok() ? share.mount() : QString();
  if (mounted.isEmpty()) GTEST_SKIP() << "no sshfs share can be mounted here: " << share.why().toStdString();
  EXPECT_TRUE(sys::onNetworkDisk(mounted));
  if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
}
