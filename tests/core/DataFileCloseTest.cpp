// Closing a data file writes its settings in one transaction and only those that changed. Whether the
// file is still as this program left it, and its mark of use still this program's, is asked once for
// that transaction, not once per setting: on a share every ask is a round trip.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QFileInfo>

#include "platform/sys/UseLock.h"
#include "tests/core/DataFixture.h"

namespace {

// Counts the opens of the files of one folder (the data file, its mark) while it lives: the kernel's
// own account, whoever opens them.
class OpensInFolder {
 public:
  explicit OpensInFolder(const QString& AFolder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, QFile::encodeName(AFolder).constData(), IN_OPEN);
  }
  ~OpensInFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpensInFolder(const OpensInFolder&) = delete;
  OpensInFolder& operator=(const OpensInFolder&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The opens of AName since the last call, of other names kept for their turn.
  int of(const QString& AName) {
    collect();
    return std::exchange(counts_[AName], 0);
  }

 private:
  void collect() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t i = 0; i < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + i);
        if (event->len > 0) ++counts_[QFile::decodeName(event->name)];
        i += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
  }
  int fd_;
  QHash<QString, int> counts_;
};

class DataFileClose : public test::DataFixture {
 protected:
  // Opens the file again and counts every mark check that the closes and saves after it ask.
  void openCounting() {
    reopen(password);
    ASSERT_TRUE(klProg->DBOpen);
    markChecks = 0;
    auto original = dmData->DBConnection.events.beforeCommit;
    ASSERT_TRUE(original);
    dmData->DBConnection.events.beforeCommit = [this, original] {
      ++markChecks;
      return original();
    };
  }

  const QString password = QStringLiteral("geheim");
  int markChecks = 0;
};

}  // namespace

TEST_F(DataFileClose, ClosingWithNothingChangedChecksFileAndMarkOnceAndWritesNothing) {
  const QString file = dir.file("Schule.klwkd");
  const QString mark = QFileInfo(sys::useLockName(file)).fileName();
  create(file, password);
  dmData->DBClose();  // the settings of the first session go in

  openCounting();
  OpensInFolder opens(dir.path());
  ASSERT_TRUE(opens.ok());
  const QByteArray before = test::bytesOf(file);
  opens.of("Schule.klwkd");
  opens.of(mark);
  dmData->DBClose();
  EXPECT_LE(markChecks, 1);
  EXPECT_LE(opens.of("Schule.klwkd"), 2);  // the check, and the mark's own look at the file
  EXPECT_LE(opens.of(mark), 2);  // the check, and its release
  EXPECT_EQ(test::bytesOf(file), before);
  EXPECT_FALSE(QFileInfo::exists(file + "-journal"));
  EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();

  // Settings that changed are written at the close: the values' one check and the commit's own, not
  // one for each of the close's settings.
  openCounting();
  TextfeldZoom = 150;
  Auswahlfach = "MA";
  dmData->DBClose();
  EXPECT_LE(markChecks, 4);
  EXPECT_NE(test::bytesOf(file), before);
  reopen(password);
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(TextfeldZoom, 150);
  EXPECT_EQ(Auswahlfach, "MA");
}
