#pragma once
// A colleague at another computer (of the same image: the same machine id, another machine name) as a
// real second process: the test program started once more in a machine-name namespace of its own, which
// takes a data file's mark of use over as "Trotzdem bearbeiten" does, or opens it only to read (leaving
// its reader mark), and ends. Needs a kernel and rights that give a process a machine name of its own;
// possible() says whether they do, for a skip.
#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include "tests/support/OtherProgram.h"

namespace test {

// Read by the test main: what the started program does before any test runs.
inline const char* const kOtherMachineTakesOver = "KLW_TEST_MARKE_UEBERNEHMEN";
inline const char* const kOtherMachineReads = "KLW_TEST_NUR_LESEN";

class OtherMachine {
 public:
  static bool possible() { return ownMachineNamePossible(); }

  // Takes AFile's mark over from AHost; true when the other program holds it now.
  static bool takeOver(const QString& AFile, const QString& AHost = QStringLiteral("raum12-pc08")) {
    return run(kOtherMachineTakesOver, AFile, AHost) == "UEBERNOMMEN";
  }
  // Leaves a reader mark of AFile from AHost, as a program that opened it read only; true when it did.
  static bool leaveReaderMark(const QString& AFile, const QString& AHost = QStringLiteral("raum12-pc08")) {
    return run(kOtherMachineReads, AFile, AHost) == "LIEST";
  }

 private:
  static QByteArray run(const char* AWhat, const QString& AFile, const QString& AHost) {
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(AWhat), AFile);
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    onMachine(other, AHost);
    other.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=-*"});
    if (!other.waitForFinished(120000)) return {};
    return other.readAllStandardOutput().trimmed();
  }
};

}  // namespace test
