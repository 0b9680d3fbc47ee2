// The file information window on the offscreen platform: what each show
// puts into the eleven fields for video, audio-only, unreadable and missing
// files, and that closing frees what the show opened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <string>

#include "probe/ui/FileInfoDialog.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include "support/Fixtures.h"
#include "support/LocalMedia.h"
#include "support/TempDir.h"

namespace qv::ui {
namespace {

namespace fs = std::filesystem;
using qv::test::Fixture;
using qv::test::FixturePath;

// A raw MPEG-4 stream: neither the container nor the stream knows its length.
qv::test::MediaSpec UnknownDurationClip() {
  // The clip lasts 0.4 s when generated, but as a raw m4v stream it carries no duration for the
  // probe to read.
  qv::test::MediaSpec s;
  s.container = "m4v";
  s.videoCodec = "mpeg4";
  s.width = 160;
  s.height = 120;
  s.durationSec = 0.4;
  return s;
}

fs::path UnknownDurationPath() {
  // Because the object is static, the clip is generated once per process and every later call
  // reuses it. Index 0 is its only entry.
  static qv::test::TLocalMedia media("qvfileinfo", {{"no-duration.m4v", UnknownDurationClip}});
  return media.Path(0);
}

// The eleven fields in the window's order.
std::vector<std::string> Fields(const TfrmFileInfo& d) {
  // The two labels come first, then the nine edits, giving the eleven entries that kEmpty is
  // compared against.
  std::vector<std::string> texts;
  texts.push_back(d.lblSourceName->text().toStdString());
  texts.push_back(d.lblFileLength->text().toStdString());
  for (const QLineEdit* e : {d.edtFormat, d.edtResloution, d.edtBitRate, d.edtFrameRate, d.edtTotalFrame,
                             d.edtAudioForamt, d.edtAudioBitRate, d.edtSampleRate, d.edtChannel})
    texts.push_back(e->text().toStdString());
  return texts;
}
// Eleven empty strings, the expected contents after a show that finds nothing to read.
const std::vector<std::string> kEmpty(11);

std::string Text(const QLineEdit* e) {
  return e->text().toStdString();
}

class FileInfoDialogTest : public testing::Test {
 protected:
  // Qt allows one application object per process, so one is created only if none exists yet. argc
  // and argv are static because QApplication keeps referring to them while it lives.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "probe_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  // Shows the dialog for a file (fields filled by the show) and leaves it open.
  void Show(const fs::path& file) {
    // The fields are filled by SetFileName, and show() returns at once, unlike the modal
    // ShowFileInfo.
    dialog_.SetFileName(file.string());
    dialog_.show();
  }

  // gtest builds a new fixture for each test, so each test starts with a dialog that has no file
  // name.
  TfrmFileInfo dialog_{""};
};

// Equal minimum and maximum sizes make the window fixed at 420x460, and every edit is expected to
// be read-only.
TEST_F(FileInfoDialogTest, IsAFixedDialogWithItsCaption) {
  EXPECT_EQ(dialog_.windowTitle(), "File information");
  EXPECT_EQ(dialog_.size(), QSize(420, 460));
  EXPECT_EQ(dialog_.minimumSize(), dialog_.maximumSize());
  EXPECT_EQ(dialog_.btn1->text(), "&Ok");
  for (const QLineEdit* e : dialog_.findChildren<QLineEdit*>()) EXPECT_TRUE(e->isReadOnly());
}

TEST_F(FileInfoDialogTest, VideoClipShowsItsFacts) {
  const fs::path file = FixturePath(Fixture::Ntsc30000);  // 30000/1001, 320x240, AAC
  // Decoding the whole file gives the real frame count, which the dialog's total-frame field must
  // match.
  const qv::test::MediaFacts facts = qv::test::DecodeMediaFully(file);
  const qv::test::StreamFacts* video = facts.First(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);

  Show(file);
  EXPECT_EQ(dialog_.lblSourceName->text(), "ntsc-29.97.mp4");
  EXPECT_EQ(dialog_.lblSourceName->toolTip().toStdString(), file.string());
  EXPECT_TRUE(dialog_.lblFileLength->text().startsWith("3.")) << dialog_.lblFileLength->text().toStdString();
  EXPECT_TRUE(dialog_.lblFileLength->text().endsWith(" Second"));
  EXPECT_EQ(Text(dialog_.edtFormat), qv::test::kMov);
  EXPECT_EQ(Text(dialog_.edtResloution), "320x240");
  EXPECT_GT(std::stoll(Text(dialog_.edtBitRate)), 0);
  EXPECT_EQ(Text(dialog_.edtFrameRate), "29.97");
  EXPECT_EQ(std::stoll(Text(dialog_.edtTotalFrame)), video->frames);
  EXPECT_EQ(Text(dialog_.edtAudioForamt), "aac");
  EXPECT_GT(std::stoll(Text(dialog_.edtAudioBitRate)), 0);
  EXPECT_EQ(Text(dialog_.edtSampleRate), "44100");
  EXPECT_EQ(Text(dialog_.edtChannel), "2");
  // The show's task and probe stay open while the dialog is up.
  EXPECT_EQ(dialog_.Engine().TaskCount(), 1);
  EXPECT_GE(dialog_.Engine().Probe().StreamCount(), 2);

  // Clicking Ok hides the dialog and must release the task and the probe; a stream count of -1 is
  // what the probe reports once it is closed.
  dialog_.btn1->click();
  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_EQ(dialog_.Engine().TaskCount(), 0);
  EXPECT_EQ(dialog_.Engine().Probe().StreamCount(), -1);
}

TEST_F(FileInfoDialogTest, AudioOnlyFileShowsNameLengthAndAudioFacts) {
  // With no video stream, the four video fields stay empty, while the format and audio fields are
  // filled.
  Show(FixturePath(Fixture::Mp3Audio));  // 128 kb/s, 44100 Hz, stereo
  EXPECT_EQ(dialog_.lblSourceName->text(), "tone.mp3");
  EXPECT_TRUE(dialog_.lblFileLength->text().startsWith("3.")) << dialog_.lblFileLength->text().toStdString();
  EXPECT_EQ(Text(dialog_.edtFormat), "mp3");
  for (const QLineEdit* e : {dialog_.edtResloution, dialog_.edtBitRate, dialog_.edtFrameRate, dialog_.edtTotalFrame})
    EXPECT_EQ(Text(e), "") << e->objectName().toStdString();
  EXPECT_EQ(Text(dialog_.edtAudioForamt), "mp3");
  EXPECT_EQ(Text(dialog_.edtAudioBitRate), "128000");
  EXPECT_EQ(Text(dialog_.edtSampleRate), "44100");
  EXPECT_EQ(Text(dialog_.edtChannel), "2");
  dialog_.close();
  EXPECT_EQ(dialog_.Engine().TaskCount(), 0);
}

TEST_F(FileInfoDialogTest, VideoOnlyFileLeavesTheAudioFieldsEmpty) {
  Show(FixturePath(Fixture::VideoOnly));
  EXPECT_EQ(Text(dialog_.edtResloution), "320x240");
  EXPECT_EQ(Text(dialog_.edtFrameRate), "25");
  for (const QLineEdit* e : {dialog_.edtAudioForamt, dialog_.edtAudioBitRate, dialog_.edtSampleRate, dialog_.edtChannel})
    EXPECT_EQ(Text(e), "") << e->objectName().toStdString();
  dialog_.close();
}

// With no known length, the duration reads as zero and no total frame count can be derived, so
// that field stays empty.
TEST_F(FileInfoDialogTest, UnknownLengthReadsZeroSeconds) {
  Show(UnknownDurationPath());
  EXPECT_EQ(dialog_.lblFileLength->text(), "0.000 Second");
  EXPECT_EQ(Text(dialog_.edtResloution), "160x120");
  EXPECT_EQ(Text(dialog_.edtTotalFrame), "");  // no length, no count
  dialog_.close();
}

TEST_F(FileInfoDialogTest, EveryShowClearsTheFieldsOfTheFileBefore) {
  Show(FixturePath(Fixture::Mp4H264Aac));
  ASSERT_EQ(Text(dialog_.edtResloution), "320x240");
  dialog_.close();

  // The same dialog for a file that does not exist, then for one that is no
  // media file: nothing of the first file remains.
  qv::test::TempDir dir("qvfileinfo");
  // A missing file must clear every field and start no task.
  Show(dir / "missing.mov");
  EXPECT_EQ(Fields(dialog_), kEmpty);
  EXPECT_EQ(dialog_.Engine().TaskCount(), 0);
  dialog_.close();

  Show(FixturePath(Fixture::Mp4H264Aac));
  dialog_.close();
  Show(FixturePath(Fixture::NotMedia));
  EXPECT_EQ(Fields(dialog_), kEmpty);
  dialog_.close();

  // No file at all.
  Show(FixturePath(Fixture::Mp4H264Aac));
  dialog_.close();
  // An empty name is set directly, followed by a plain show.
  dialog_.SetFileName("");
  dialog_.show();
  EXPECT_EQ(Fields(dialog_), kEmpty);
  dialog_.close();
}

TEST_F(FileInfoDialogTest, NamesOf46CharactersAreShortened) {
  qv::test::TempDir dir("qvfileinfo");
  const std::string name45 = "clip-" + std::string(36, 'x') + ".mp3";
  const std::string name46 = "clip-" + std::string(37, 'y') + ".mp3";
  ASSERT_EQ(name45.size(), 45u);
  ASSERT_EQ(name46.size(), 46u);
  fs::copy_file(FixturePath(Fixture::Mp3Audio), dir / name45);
  fs::copy_file(FixturePath(Fixture::Mp3Audio), dir / name46);

  Show(dir / name45);
  EXPECT_EQ(dialog_.lblSourceName->text().toStdString(), name45);
  dialog_.close();
  Show(dir / name46);
  // A 46-character name is cut to its first 40 characters, then "...", the extension and two
  // blanks; the tooltip keeps the full path.
  EXPECT_EQ(dialog_.lblSourceName->text().toStdString(), name46.substr(0, 40) + "...mp3  ");
  EXPECT_EQ(dialog_.lblSourceName->toolTip().toStdString(), (dir / name46).string());
  dialog_.close();
}

TEST_F(FileInfoDialogTest, ShowFileInfoWaitsUntilOk) {
  bool filled = false;
  // The zero-delay timer fires only once the modal loop of ShowFileInfo runs. It checks that the
  // fields were filled before the loop started, then clicks Ok, which ends the loop with Accepted.
  QTimer::singleShot(0, &dialog_, [&] {
    filled = dialog_.edtFormat->text() == "mp3";
    dialog_.btn1->click();
  });
  EXPECT_EQ(dialog_.ShowFileInfo(FixturePath(Fixture::Mp3Audio).string()), QDialog::Accepted);
  EXPECT_TRUE(filled);
  EXPECT_EQ(dialog_.FileName(), FixturePath(Fixture::Mp3Audio).string());
  EXPECT_EQ(dialog_.Engine().TaskCount(), 0);
}

}  // namespace
}  // namespace qv::ui
