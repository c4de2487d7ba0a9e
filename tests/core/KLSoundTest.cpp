#include "core/KLSound.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include "platform/media/Sound.h"

namespace {

class KLSound : public ::testing::Test {
 protected:
  void SetUp() override { media::stopSound(); }
  void TearDown() override {
    media::stopSound();
    SoundOn = true;
  }
};

}  // namespace

TEST_F(KLSound, TheSignalIsAShortPcmWave) {
  QFile f(":/WAVE/SIGNAL.wav");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray h = f.read(44);
  ASSERT_EQ(h.size(), 44);
  EXPECT_EQ(h.left(4), "RIFF");
  EXPECT_EQ(h.mid(8, 8), "WAVEfmt ");
  const auto u16 = [&](int at) { return quint16(uchar(h[at]) | uchar(h[at + 1]) << 8); };
  const auto u32 = [&](int at) { return quint32(u16(at) | quint32(u16(at + 2)) << 16); };
  EXPECT_EQ(u16(20), 1);  // PCM
  EXPECT_EQ(u16(22), 1);  // mono
  EXPECT_EQ(u32(24), 11025u);
  EXPECT_EQ(u16(34), 16);
  const double seconds = double(u32(40)) / 2 / 11025;
  EXPECT_GT(seconds, 0.3);
  EXPECT_LT(seconds, 0.8);
}

TEST_F(KLSound, PlaysTheSignalByNameInAnyCase) {
  EXPECT_TRUE(SoundOn);
  PlaySoundRes("signal");
  EXPECT_EQ(media::soundSource(), ":/WAVE/SIGNAL.wav");
  media::stopSound();
  PlaySoundRes("SIGNAL", true);
  EXPECT_EQ(media::soundSource(), ":/WAVE/SIGNAL.wav");
  // The player loads and plays headless without an audio device.
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
}

TEST_F(KLSound, SilentWhenOffOrMissing) {
  SoundOn = false;
  PlaySoundRes("signal");
  EXPECT_EQ(media::soundSource(), "");
  SoundOn = true;
  for (const char* name : {"gibtsnicht", "", "SIGNAL.mp3"}) {
    PlaySoundRes(name);
    EXPECT_EQ(media::soundSource(), "") << name;
  }
}

// Ending while the sample still loads waits for the load (Qt's sample cache would hang at process exit)
// and leaves no sound behind; a later sound gets a new player.
TEST_F(KLSound, EndingWhileLoadingLeavesNoSoundAndAllowsANewOne) {
  PlaySoundRes("signal", true);
  media::endSound();
  EXPECT_TRUE(media::soundSource().isEmpty());
  PlaySoundRes("signal");
  EXPECT_EQ(media::soundSource(), ":/WAVE/SIGNAL.wav");
  media::endSound();
}
