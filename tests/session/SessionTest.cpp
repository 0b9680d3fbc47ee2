// A user's whole session in the main window, from a fresh settings folder:
// three files added through Add, a format and its settings chosen, the
// first file previewed, snapshot and trimmed, the second cropped, brightened
// and watermarked, the third unchecked, the batch started, paused and
// resumed (or cancelled), and the results read back from the files.
//
// The real engine converts and the real players of the preview and the
// crop, trim and watermark dialogs play (SDL's dummy sound); only the file
// dialogs, message boxes, the desktop's folder opener and the desktop
// services are answered through their hooks. With
// QV_SESSION_PICTURES=DIR the test saves a picture of the screen after each
// step (scripts/demo runs it so under a virtual X server).
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "JobListTestSupport.h"
#include "UiTestSupport.h"
#include "app/desktop/DesktopNotification.h"
#include "app/desktop/PowerOff.h"
#include "app/joblist/JobListModel.h"
#include "app/qtsupport/QtDispatcher.h"
#include "app/ui/MainWindow.h"
#include "app/ui/OravurPreviewPlayer.h"
#include "app/ui/ProgressWindow.h"
#include "app/ui/Snapshot.h"
#include "editing/qt/QtWatermarkDrawing.h"
#include "editing/ui/CropDialog.h"
#include "editing/ui/TrimDialog.h"
#include "editing/ui/WaterMarkDialog.h"
#include "player/FFPlay.h"
#include "presets/FormatCatalog.h"
#include "presets/ui/FormatListBox.h"
#include "presets/ui/SettingsCombo.h"
#include "presets/ui/SettingsDialog.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"
#include "widgets/TrackBar2.h"

namespace {

namespace fs = std::filesystem;
using qv::test::WaitUntil;
using qv::ui::TfrmCrop;
using qv::ui::TfrmMain;
using qv::ui::TfrmProgress;
using qv::ui::TfrmSettings;
using qv::ui::TfrmTrim;
using qv::ui::TfrmWaterMark;

// The session's sources, written once for the suite.
constexpr const char* kHoliday = "holiday.mp4";  // 1280x720 H.264 + AAC, 6 s
constexpr const char* kGarden = "garden.mp4";    // 640x480 MPEG-4 + mono AAC, 8 s, 10-pixel black bars
constexpr const char* kSong = "song.wav";        // sound only
constexpr const char* kLogo = "logo.bmp";        // the picture watermark
constexpr int kBars = 10;
constexpr int kFps = 25;

// Where the session puts its watermarks on the second file, in its source
// pixels.
constexpr int kTextLeft = 20, kTextTop = 20, kTextFrom = 1, kTextTo = 2;
constexpr int kLogoLeft = 540, kLogoTop = 380, kLogoSize = 48, kLogoOpacity = 220;
constexpr int kBrightness = 340;

// The picture watermark: a red square.
void WriteLogo(const fs::path& file) {
  QImage logo(kLogoSize, kLogoSize, QImage::Format_RGB888);
  logo.fill(QColor(230, 20, 20));
  ASSERT_TRUE(logo.save(QString::fromStdString(file.string()), "BMP"));
}

// Share of the pixels of a picture's rectangle that pass `test`.
double Share(const qv::test::BgrPicture& p, QRect r, const std::function<bool(int b, int g, int r)>& test) {
  r = r.intersected(QRect(0, 0, p.width, p.height));
  if (r.isEmpty()) return 0;
  int hits = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const uint8_t* px = &p.bgr[(static_cast<size_t>(y) * p.width + x) * 3];
      hits += test(px[0], px[1], px[2]) ? 1 : 0;
    }
  return static_cast<double>(hits) / (r.width() * r.height());
}

double MeanLevel(const qv::test::BgrPicture& p, QRect r) {
  r = r.intersected(QRect(0, 0, p.width, p.height));
  double sum = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const uint8_t* px = &p.bgr[(static_cast<size_t>(y) * p.width + x) * 3];
      sum += (px[0] + px[1] + px[2]) / 3.0;
    }
  return r.isEmpty() ? 0 : sum / (r.width() * r.height());
}

bool Colourful(int b, int g, int r) {
  return std::max({b, g, r}) - std::min({b, g, r}) > 60;
}
bool Reddish(int b, int g, int r) {
  return r > 150 && r - std::max(g, b) > 100;
}

class SessionTest : public qv::test::UiTest {
 protected:
  enum class TEnding { Finish, Cancel };

  static void SetUpTestSuite() {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    sources_ = new qv::test::TempDir("qvsession");
    const fs::path dir = sources_->path();
    qv::test::MediaSpec holiday;
    holiday.container = "mp4";
    holiday.videoCodec = "libx264";
    holiday.audioCodec = "aac";
    holiday.width = 1280;
    holiday.height = 720;
    holiday.durationSec = 6;
    holiday.encoderOptions = {{"preset", "ultrafast"}};
    qv::test::WriteTestMedia(holiday, dir / kHoliday);
    qv::test::MediaSpec garden;
    garden.container = "mp4";
    garden.videoCodec = "mpeg4";
    garden.audioCodec = "aac";
    garden.width = 640;
    garden.height = 480;
    garden.channels = 1;
    garden.durationSec = 8;
    garden.barTop = garden.barBottom = garden.barLeft = garden.barRight = kBars;
    qv::test::WriteTestMedia(garden, dir / kGarden);
    qv::test::MediaSpec song;
    song.container = "wav";
    song.audioCodec = "pcm_s16le";
    qv::test::WriteTestMedia(song, dir / kSong);
    WriteLogo(dir / kLogo);
  }
  static void TearDownTestSuite() {
    delete sources_;
    sources_ = nullptr;
  }

  void SetUp() override {
    UiTest::SetUp();
    if (const char* dir = std::getenv("QV_SESSION_PICTURES"); dir && *dir) pictures_ = dir;
    qv::SetMainThreadDispatcher(&dispatcher_);
    qv::TPowerOff::SetHook([this] {
      ++powerOffs_;
      return qv::TPowerOffResult{true, {}};
    });
    qv::TDesktopNotification::SetHook([](const QString&, const QString&) {});
    qv::ui::SetOpenFilesHook([this](const qv::ui::TOpenFilesRequest&) {
      ++openDialogs_;
      return openAnswer_;
    });
  }
  void TearDown() override {
    boxes_.answer = QMessageBox::Yes;
    if (main_) main_->close();
    main_.reset();
    qv::ui::SetOpenFilesHook(nullptr);
    qv::TPowerOff::SetHook(nullptr);
    qv::TDesktopNotification::SetHook(nullptr);
    qv::SetMainThreadDispatcher(nullptr);
    UiTest::TearDown();
  }

  static QString Source(const char* name) {
    return QString::fromStdString((sources_->path() / name).string());
  }
  std::string Log() const { return main_ ? main_->Log().join('\n').toStdString() : std::string(); }
  qv::ui::TOravurPreviewPlayer& Player() {
    return dynamic_cast<qv::ui::TOravurPreviewPlayer&>(*main_->PreviewPlayer());
  }
  fs::path OutputFolder() const { return main_->edtOutPutDir->text().toStdString(); }
  fs::path OutputOf(int row) const { return main_->jobList->RecordOf(row)->OutputFile; }
  QString RowProgress(int row) const { return main_->jobList->Model().Progress(row); }
  // A row's progress in percent; -1 before it has any.
  int RowPercent(int row) const {
    QString text = RowProgress(row);
    if (!text.endsWith('%')) return -1;
    text.chop(1);
    return text.toInt();
  }

  // Saves a picture of the whole screen as DIR/SESSION-NN-name.png when
  // pictures are asked for.
  void Picture(const char* name) {
    if (pictures_.empty()) return;
    QTest::qWait(500);  // let the windows paint what the step changed
    char file[128];
    std::snprintf(file, sizeof file, "%s-%02d-%s.png", sessionName_, ++pictureCount_, name);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QPixmap shot = screen->grabWindow(0);
    EXPECT_TRUE(shot.save(QString::fromStdString((pictures_ / file).string()))) << file;
  }

  // Runs `open`, a command that shows a modal window of type W and returns
  // once it has closed, while `inside` acts in that window. `inside` starts
  // once the window shows and `ready` holds for it: a window that waits for
  // something itself (a player opening its file) must be past that wait,
  // since `inside` waits on top of it. A window that `inside` leaves open (a
  // failed step) is closed, so the session goes on.
  template <class W>
  void WhileModal(const std::function<void()>& open, const std::function<void(W&)>& inside,
                  const std::function<bool(W&)>& ready = {}) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
      if (ran || !window || !window->isVisible() || (ready && !ready(*window))) return;
      poll.stop();
      ran = true;
      inside(*window);
      if (window->isVisible()) {
        ADD_FAILURE() << window->objectName().toStdString() << " was left open";
        window->close();
      }
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      if (ran) return;
      ADD_FAILURE() << "the window was not ready in time";
      if (QWidget* window = QApplication::activeModalWidget()) window->close();
    });
    poll.start();
    watchdog.start(120000);
    open();
    poll.stop();
    watchdog.stop();
    EXPECT_TRUE(ran) << "no modal window showed";
  }

  // 1. The program starts on a fresh settings folder.
  void StartProgram() {
    main_ = std::make_unique<TfrmMain>();
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
    ASSERT_TRUE(Player().LibrariesLoaded()) << Log();
    Picture("started");
  }

  // 1. Three files through the Add command's dialog.
  void AddFiles() {
    openAnswer_ = {Source(kHoliday), Source(kGarden), Source(kSong)};
    QTest::mouseClick(main_->imgbtnAdd, Qt::LeftButton);
    ASSERT_EQ(openDialogs_, 1);
    ASSERT_TRUE(WaitUntil([&] { return !main_->jobList->IsAdding(); })) << Log();
    ASSERT_EQ(main_->jobList->RowCount(), 3);
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(main_->jobList->Model().IsChecked(row)) << row;
    Picture("added");
  }

  // 2. MP4 (format 0) from the format list, then the settings dialog:
  // Default, a frame size of 640x480, Ok.
  void ChooseFormat() {
    qv::ui::TFormatField* field = main_->fmtOutput;
    field->ArrowClick();
    ASSERT_TRUE(field->IsListVisible());
    const std::string caption = FormatCaption(0);
    // Fresh settings show the groups closed: open them until the entry shows.
    for (int group = 0; field->Model().FindCaption(caption) < 0; ++group) {
      const auto& rows = field->Model().Rows();
      ASSERT_LT(group, static_cast<int>(rows.size())) << "no " << caption << " in the list";
      if (rows[static_cast<size_t>(group)].IsGroup) field->PressRow(group, 5);
    }
    Picture("formats");
    field->PressRow(field->Model().FindCaption(caption), 100);
    ASSERT_FALSE(field->IsListVisible());
    EXPECT_EQ(field->Field()->text().toStdString(), caption);

    WhileModal<TfrmSettings>([&] { QTest::mouseClick(main_->btnSettings, Qt::LeftButton); },
                             [&](TfrmSettings& dialog) {
                               EXPECT_EQ(dialog.PendingFormatCode(), 0);
                               dialog.btnDefaultClick();
                               qv::ui::TSettingsCombo* size = dialog.cmbVideoSize;
                               dialog.activateWindow();
                               size->setFocus(Qt::MouseFocusReason);
                               size->lineEdit()->clear();
                               QTest::keyClicks(size, QStringLiteral("640x480"));
                               QTest::keyClick(size, Qt::Key_Tab);
                               EXPECT_EQ(size->currentText(), QStringLiteral("640x480"));
                               Picture("settings");
                               dialog.btnOkClick();
                             });
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown[0].text.toStdString();
  }

  // 3. The first file in the preview: a second of playing, Pause, and a
  // snapshot in every form.
  void PreviewAndSnapshot() {
    main_->jobList->SelectRow(0);
    QTest::mouseClick(main_->imgbtnPlay, Qt::LeftButton);
    ASSERT_EQ(Player().Player().FileName(), Source(kHoliday).toStdString()) << Log();
    ASSERT_TRUE(WaitUntil([&] { return main_->lblPosition->text() == QStringLiteral("0:00:01"); }, 20000))
        << Log();
    QTest::mouseClick(main_->imgbtnPause, Qt::LeftButton);
    ASSERT_TRUE(Player().IsPaused());
    QTest::qWait(300);  // a picture on its way to the screen lands first
    Picture("previewed");
    const int opensBefore = static_cast<int>(opened_.size());
    QTest::mouseClick(main_->imgbtnSnapshot, Qt::LeftButton);
    EXPECT_EQ(static_cast<int>(opened_.size()), opensBefore + 1);  // the snapshot folder
    snapshotFolder_ = opened_.empty() ? fs::path() : fs::path(opened_.back().toLocalFile().toStdString());
    Picture("snapshot");
  }

  // 3. The first file trimmed to 2..5 s: a press on the range bar where
  // each thumb's middle goes.
  void TrimFirstFile() {
    main_->jobList->SelectRow(0);
    WhileModal<TfrmTrim>(
        [&] { main_->mnuEditTrim->trigger(); },
        [&](TfrmTrim& dialog) {
          const qv::TTrimRange& range = dialog.Range();
          ASSERT_EQ(range.DurationSec(), 6);
          // Paused, the preview shows the picture each press seeks to.
          QTest::mouseClick(dialog.imgbtnpause, Qt::LeftButton);
          EXPECT_TRUE(dialog.imgbtnPlay->isEnabled());
          const double duration = static_cast<double>(range.DurationUs()) / 1e6;
          // The start is measured against the whole bar, the end against
          // the bar less a thumb.
          const int startX =
              static_cast<int>(std::lround(2 / duration * range.BarWidth())) + qv::kTrimThumbHalf;
          const int endX =
              static_cast<int>(std::lround(5 / duration * range.UsableWidth())) + qv::kTrimThumbHalf;
          for (int x : {startX, endX}) {
            const QPoint at(x, dialog.trcPosition->height() / 2);
            QTest::mousePress(dialog.trcPosition, Qt::LeftButton, {}, at);
            QTest::mouseRelease(dialog.trcPosition, Qt::LeftButton, {}, at);
            // The release seeks the preview there; the user looks before the next press (a
            // seek asked for while one is still on its way is dropped).
            ASSERT_TRUE(WaitUntil([&] { return !dialog.Seeking(); }));
          }
          EXPECT_EQ(range.StartSec(), 2);
          EXPECT_EQ(range.EndSec(), 5);
          EXPECT_EQ(dialog.edtStart->text(), QStringLiteral("0:00:02"));
          EXPECT_EQ(dialog.edtTrimLength->text(), QStringLiteral("0:00:05"));
          Picture("trimmed");
          QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        },
        [](TfrmTrim& dialog) { return dialog.Range().Loaded(); });
    const TlvFilesRecord* record = main_->jobList->RecordOf(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->TrimStart, 2'000'000);
    EXPECT_EQ(record->TrimLength, 3'000'000);
    auto& model = main_->jobList->Model();
    EXPECT_EQ(model.data(model.index(0, qv::ui::jcTrimmedLength), Qt::DisplayRole).toString(),
              QStringLiteral("3"));
  }

  // 4. The second file: 10 pixels off each side with the crop dialog, and
  // the brightness up.
  void CropSecondFile() {
    main_->jobList->SelectRow(1);
    WhileModal<TfrmCrop>([&] { main_->mnuEditCrop->trigger(); },
                         [&](TfrmCrop& dialog) {
                           // The margins are edited in the dialog's preview pixels: the
                           // smallest value of each that cuts 10 source pixels.
                           struct Side {
                             QSpinBox* spin;
                             int qv::TCropMargins::*margin;
                           };
                           for (Side side : {Side{dialog.spedUp, &qv::TCropMargins::top},
                                             Side{dialog.spedLeft, &qv::TCropMargins::left},
                                             Side{dialog.spedDown, &qv::TCropMargins::bottom},
                                             Side{dialog.spedRight, &qv::TCropMargins::right}}) {
                             for (int v = 1; v <= 40 && dialog.PreviewCrop().*side.margin < kBars; ++v)
                               side.spin->setValue(v);
                           }
                           EXPECT_EQ(dialog.PreviewCrop(), (qv::TCropMargins{kBars, kBars, kBars, kBars}));
                           dialog.trcBrightness->setValue(kBrightness);
                           EXPECT_EQ(dialog.spedtBrightness->value(), kBrightness);
                           QTest::qWait(300);  // the output preview shows the change
                           Picture("cropped");
                           QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
                         },
                         [](TfrmCrop& dialog) { return dialog.CroppingReady(); });
    const TlvFilesRecord* record = main_->jobList->RecordOf(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->CropTop, kBars);
    EXPECT_EQ(record->CropLeft, kBars);
    EXPECT_EQ(record->CropBottom, kBars);
    EXPECT_EQ(record->CropRight, kBars);
    EXPECT_EQ(record->Brightness, kBrightness);
  }

  // 4. The second file: the text "DEMO" at (20, 20), opaque, from second 1
  // to second 2 (whole seconds, both shown: it goes at 3.0 s), and a
  // picture for the whole file.
  void WatermarkSecondFile() {
    main_->jobList->SelectRow(1);
    WhileModal<TfrmWaterMark>(
        [&] { main_->mnuEditWaterMark->trigger(); },
        [&](TfrmWaterMark& dialog) {
          ASSERT_EQ(dialog.trcRange->Max(), 8);
          QTest::mouseClick(dialog.btnAddText, Qt::LeftButton);
          // The new row opens for typing.
          auto* edit = qobject_cast<QLineEdit*>(dialog.lsbox->indexWidget(dialog.lsbox->currentIndex()));
          ASSERT_NE(edit, nullptr);
          edit->selectAll();
          QTest::keyClicks(edit, QStringLiteral("DEMO"));
          QTest::keyClick(edit, Qt::Key_Return);
          // Return closes the edit from a queued call, before the user's next step.
          ASSERT_TRUE(WaitUntil([&] { return !dialog.lsbox->indexWidget(dialog.lsbox->currentIndex()); }));
          dialog.trcTextHoriz->SetPositionL(kTextLeft);
          dialog.trcTextVert->SetPositionL(kTextTop);
          dialog.trcTextTran->SetPositionL(255);
          dialog.trcRange->SetPositionU(kTextTo);
          dialog.trcRange->SetPositionL(kTextFrom);
          EXPECT_EQ(dialog.edtStart->text(), QStringLiteral("0:00:01"));
          EXPECT_EQ(dialog.edtEnd->text(), QStringLiteral("0:00:02"));

          dialog.AskPictureFile = [] { return Source(kLogo); };
          QTest::mouseClick(dialog.btnAddImage, Qt::LeftButton);
          ASSERT_EQ(dialog.List().Count(), 2);
          dialog.trcTextHoriz->SetPositionL(kLogoLeft);
          dialog.trcTextVert->SetPositionL(kLogoTop);
          dialog.trcTextTran->SetPositionL(kLogoOpacity);
          // The picture shows the text too: the view shows it in its seconds.
          if (!pictures_.empty())
            WaitUntil([&] { return dialog.lblTime->text() == QStringLiteral("0:00:02"); }, 5000);
          Picture("watermarked");
          QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        },
        [](TfrmWaterMark& dialog) { return dialog.FileOpened(); });
    const TlvFilesRecord* record = main_->jobList->RecordOf(1);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->WaterMarks.size(), 2u);
    const TWmRec& text = *record->WaterMarks[0];
    EXPECT_EQ(text.Kind, wkText);
    EXPECT_EQ(text.Text, "DEMO");
    EXPECT_EQ((std::array{text.TextLeft, text.TextTop, text.TextOpacity, text.StartSecond, text.EndSecond}),
              (std::array{kTextLeft, kTextTop, 255, kTextFrom, kTextTo}));
    const TWmRec& logo = *record->WaterMarks[1];
    EXPECT_EQ(logo.Kind, wkImage);
    EXPECT_EQ(logo.ImageFile, Source(kLogo).toStdString());
    EXPECT_EQ(
        (std::array{logo.ImageLeft, logo.ImageTop, logo.ImageWidth, logo.ImageHeight, logo.ImageOpacity}),
        (std::array{kLogoLeft, kLogoTop, kLogoSize, kLogoSize, kLogoOpacity}));
    EXPECT_EQ((std::array{logo.StartSecond, logo.EndSecond}), (std::array{0, 8}));
  }

  // 5. The third row unchecked through its check box.
  void UncheckThirdRow() {
    auto& model = main_->jobList->Model();
    ASSERT_TRUE(model.setData(model.index(2, qv::ui::jcSource), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.IsChecked(2));
    Picture("unchecked");
  }

  // 5. Start, and during the second file either a half-second pause and
  // Resume, or Cancel; returns once the batch has ended.
  void RunBatch(TEnding ending) {
    opensBeforeBatch_ = static_cast<int>(opened_.size());
    WhileModal<TfrmProgress>(
        [&] { QTest::mouseClick(main_->imgbtnStart, Qt::LeftButton); },
        [&](TfrmProgress& w) {
          // During the second file, early enough that it has far to go.
          ASSERT_TRUE(WaitUntil([&] { return RowPercent(1) >= 5 || !w.isVisible(); }, 300000)) << Log();
          ASSERT_TRUE(w.isVisible()) << "the batch ended before the second file was caught";
          ASSERT_LT(RowPercent(1), 100);
          if (ending == TEnding::Cancel) {
            QTest::mouseClick(w.btnCancel, Qt::LeftButton);
          } else {
            QTest::mouseClick(w.btnPause, Qt::LeftButton);
            EXPECT_FALSE(w.btnPause->isEnabled());
            EXPECT_TRUE(w.btnResume->isEnabled());
            QTest::qWait(500);
            Picture("paused");
            EXPECT_LT(RowPercent(1), 100) << "a paused file went on";
            QTest::mouseClick(w.btnResume, Qt::LeftButton);
            EXPECT_TRUE(w.btnPause->isEnabled());
          }
          EXPECT_TRUE(WaitUntil([&] { return !w.isVisible(); }, 300000)) << Log();
        });
    ASSERT_TRUE(WaitUntil([&] { return !main_->BatchRunning(); })) << Log();
    Picture(ending == TEnding::Cancel ? "cancelled" : "converted");
  }

  // Nothing but the main window is left open.
  void ExpectNoDialogOpen() {
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != main_.get() && w->isVisible())
        ADD_FAILURE() << "still open: " << w->metaObject()->className() << " \""
                      << w->windowTitle().toStdString() << "\"";
  }

  // The batch's end asked the desktop to open the output folder, once.
  int OutputFolderOpens() const {
    int n = 0;
    for (size_t i = static_cast<size_t>(opensBeforeBatch_); i < opened_.size(); ++i)
      if (fs::path(opened_[i].toLocalFile().toStdString()) / "" == OutputFolder() / "") ++n;
    return n;
  }

  // The whole session up to the batch's end.
  void PlaySession(TEnding ending) {
    sessionName_ = ending == TEnding::Cancel ? "cancel" : "finish";
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(AddFiles());
    ASSERT_NO_FATAL_FAILURE(ChooseFormat());
    ASSERT_NO_FATAL_FAILURE(PreviewAndSnapshot());
    ASSERT_NO_FATAL_FAILURE(TrimFirstFile());
    ASSERT_NO_FATAL_FAILURE(CropSecondFile());
    ASSERT_NO_FATAL_FAILURE(WatermarkSecondFile());
    if (ending == TEnding::Finish) ASSERT_NO_FATAL_FAILURE(UncheckThirdRow());
    ASSERT_NO_FATAL_FAILURE(RunBatch(ending));
  }

  // The first output: 640x480, 3 s from the source's picture at 2 s.
  void ExpectTrimmedFirstOutput() {
    const fs::path file = OutputOf(0);
    SCOPED_TRACE(file.string());
    ASSERT_TRUE(fs::exists(file));
    const qv::test::MediaFacts facts = qv::test::DecodeMediaFully(file);
    EXPECT_EQ(facts.demuxer, qv::test::kMov);
    EXPECT_NEAR(facts.durationSec, 3.0, 0.1);
    const qv::test::StreamFacts* video = facts.First(0 /* AVMEDIA_TYPE_VIDEO */);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->decodeErrors, 0) << video->firstError;
    ASSERT_FALSE(video->markers.empty());
    EXPECT_EQ(video->markers.front(), 2 * kFps);
    ExpectAllSizes(*video, 640, 480);
    EXPECT_NEAR(video->endTime - video->firstTime, 3.0, 0.1);
    const qv::test::StreamFacts* audio = facts.First(1 /* AVMEDIA_TYPE_AUDIO */);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->decodeErrors, 0) << audio->firstError;
    EXPECT_NEAR(audio->endTime - audio->firstTime, 3.0, 0.1);
  }

  static void ExpectAllSizes(const qv::test::StreamFacts& video, int width, int height) {
    ASSERT_FALSE(video.sizes.empty());
    for (const auto& size : video.sizes)
      if (size != std::make_pair(width, height)) {
        ADD_FAILURE() << "a picture of " << size.first << "x" << size.second;
        return;
      }
  }

  qv::TQtDispatcher dispatcher_;
  qv::TQtWatermarkDrawing drawing_;
  static inline qv::test::TempDir* sources_ = nullptr;
  std::unique_ptr<TfrmMain> main_;
  QStringList openAnswer_;
  int openDialogs_ = 0;
  int powerOffs_ = 0;
  fs::path snapshotFolder_;
  int opensBeforeBatch_ = 0;
  fs::path pictures_;
  int pictureCount_ = 0;
  const char* sessionName_ = "";
};

TEST_F(SessionTest, AWholeSessionConvertsWhatTheUserChose) {
  ASSERT_NO_FATAL_FAILURE(PlaySession(TEnding::Finish));

  // Two files, none for the unchecked row.
  EXPECT_EQ(RowProgress(0), QStringLiteral("100%"));
  EXPECT_EQ(RowProgress(1), QStringLiteral("100%"));
  EXPECT_TRUE(RowProgress(2).isEmpty());
  std::set<std::string> outputs;
  for (const auto& e : fs::directory_iterator(OutputFolder()))
    if (e.path().extension() != ".bmp" && e.path().extension() != ".jpg") outputs.insert(e.path().filename());
  EXPECT_EQ(outputs, (std::set<std::string>{"holiday_(new).mp4", "garden_(new).mp4"}));
  EXPECT_EQ(OutputOf(0).filename(), "holiday_(new).mp4");
  EXPECT_EQ(OutputOf(1).filename(), "garden_(new).mp4");
  ExpectTrimmedFirstOutput();

  // The second: cropped to the picture inside the bars, brighter, with the
  // text in seconds 1 and 2 only and the picture throughout.
  {
    const fs::path file = OutputOf(1);
    SCOPED_TRACE(file.string());
    const qv::test::MediaFacts facts = qv::test::DecodeMediaFully(file);
    EXPECT_NEAR(facts.durationSec, 8.0, 0.15);
    const qv::test::StreamFacts* video = facts.First(0);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->decodeErrors, 0) << video->firstError;
    ExpectAllSizes(*video, 640, 480);
    EXPECT_EQ(facts.demuxer, qv::test::kMov);
    const qv::test::StreamFacts* audio = facts.First(1);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->decodeErrors, 0) << audio->firstError;
    // The mono sound on both channels of the stereo output, at its level.
    EXPECT_EQ(audio->channels, 2);
    for (double level : qv::test::DecodeAudioChannelRmsDbfs(file))
      EXPECT_NEAR(level, qv::test::kToneRmsDbfs, 1.0);
    // The frame marker fills the picture inside the bars: it reads only
    // when exactly the bars were cut (the text covers it while it shows).
    int readable = 0, outsideText = 0;
    for (size_t i = 0; i < video->markers.size(); ++i) {
      if (video->times[i] >= kTextFrom && video->times[i] < kTextTo + 1) continue;
      ++outsideText;
      readable += video->markers[i] >= 0 ? 1 : 0;
    }
    EXPECT_GT(readable, outsideText * 9 / 10) << readable << " of " << outsideText;

    // Pictures half a second into seconds 0 to 3, and the source's first.
    std::map<double, int> pictureAt;  // time -> picture number
    for (double t : {0.5, 1.5, 2.5, 3.5}) pictureAt[t] = static_cast<int>(std::lround(t * kFps));
    std::set<int> numbers{0};
    for (const auto& [t, number] : pictureAt) {
      ASSERT_GT(video->times.size(), static_cast<size_t>(number));
      EXPECT_NEAR(video->times[static_cast<size_t>(number)], t, 0.05);
      numbers.insert(number);
    }
    const std::map<int, qv::test::BgrPicture> out = qv::test::DecodeBgrPicturesAt(file, numbers);
    const std::vector<qv::test::BgrPicture> in = qv::test::DecodeBgrPictures(sources_->path() / kGarden, 1);
    ASSERT_EQ(out.size(), numbers.size());
    ASSERT_EQ(in.size(), 1u);
    // Source pixels to output pixels: the crop, then 620x460 stretched to 640x480.
    auto place = [](int x, int y, int w, int h) {
      const double sx = 640.0 / (640 - 2 * kBars), sy = 480.0 / (480 - 2 * kBars);
      return QRect(static_cast<int>((x - kBars) * sx), static_cast<int>((y - kBars) * sy),
                   static_cast<int>(w * sx), static_cast<int>(h * sy));
    };
    // No black bar left at the edges; the lower half, below the marker,
    // brighter than the source's.
    const qv::test::BgrPicture& first = out.at(0);
    for (QRect edge : {QRect(0, 240, 3, 200), QRect(637, 240, 3, 200), QRect(20, 477, 600, 3)})
      EXPECT_GT(MeanLevel(first, edge), 50) << "edge at " << edge.x() << "," << edge.y();
    const double before = MeanLevel(in.front(), QRect(kBars, 240, 640 - 2 * kBars, 200));
    const double after = MeanLevel(first, QRect(0, 240, 640, 200));
    EXPECT_GT(after, before * 1.15) << before << " -> " << after;
    // The text, drawn in colour over the grey marker band, in whole
    // seconds 1 and 2 only; the picture throughout (a little inside its
    // edges, which scaling blurs).
    const TWmRec& text = *main_->jobList->RecordOf(1)->WaterMarks[0];
    const int band = (480 - 2 * kBars) / 8;
    const QRect textBox = place(text.TextLeft, text.TextTop, text.TextWidth,
                                std::min(text.TextHeight, kBars + band - 4 - text.TextTop));
    const QRect logoBox = place(kLogoLeft + 4, kLogoTop + 4, kLogoSize - 8, kLogoSize - 8);
    for (const auto& [t, number] : pictureAt) {
      const qv::test::BgrPicture& p = out.at(number);
      const double textShare = Share(p, textBox, Colourful);
      if (t >= kTextFrom && t < kTextTo + 1)
        EXPECT_GT(textShare, 0.3) << "the text at " << t << " s";
      else
        EXPECT_LT(textShare, 0.02) << "no text at " << t << " s";
      EXPECT_GT(Share(p, logoBox, Reddish), 0.9) << "the picture at " << t << " s";
    }
  }

  // The snapshots of the paused preview, in both forms and sizes.
  ASSERT_FALSE(snapshotFolder_.empty());
  for (const char* name : {qv::ui::kSnapshotFullBmp, qv::ui::kSnapshotSmallBmp, qv::ui::kSnapshotFullJpg,
                           qv::ui::kSnapshotSmallJpg})
    EXPECT_TRUE(fs::is_regular_file(snapshotFolder_ / name)) << name;
  const QImage full(QString::fromStdString((snapshotFolder_ / qv::ui::kSnapshotFullJpg).string()));
  EXPECT_EQ(full.size(), QSize(1280, 720));
  const QImage small(QString::fromStdString((snapshotFolder_ / qv::ui::kSnapshotSmallBmp).string()));
  EXPECT_EQ(small.size(), main_->pnlVideo->size());

  EXPECT_EQ(OutputFolderOpens(), 1);
  EXPECT_EQ(static_cast<int>(opened_.size()), opensBeforeBatch_ + 1);
  EXPECT_EQ(powerOffs_, 0);
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown[0].text.toStdString();
  ExpectNoDialogOpen();
}

// The same session with the third row left checked and Cancel during the
// second file: the first output is whole, the second playable up to where
// it stopped, and the third never started.
TEST_F(SessionTest, CancelDuringTheSecondFileKeepsWhatWasConverted) {
  ASSERT_NO_FATAL_FAILURE(PlaySession(TEnding::Cancel));
  EXPECT_EQ(RowProgress(0), QStringLiteral("100%"));
  EXPECT_NE(RowProgress(1), QStringLiteral("100%"));
  EXPECT_NE(RowProgress(1), QStringLiteral("Failed"));
  EXPECT_TRUE(RowProgress(2).isEmpty());
  EXPECT_EQ(main_->TaskRows(), (std::vector<int>{0, 1, 2}));
  ExpectTrimmedFirstOutput();
  {
    const fs::path file = OutputOf(1);
    SCOPED_TRACE(file.string());
    ASSERT_TRUE(fs::exists(file));
    const qv::test::MediaFacts facts = qv::test::DecodeMediaFully(file);
    const qv::test::StreamFacts* video = facts.First(0);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->decodeErrors, 0) << video->firstError;
    EXPECT_GT(video->frames, 0);
    EXPECT_LT(video->endTime, 8.0);
    // From the start on, in order, up to where it stopped.
    std::vector<int> read;
    for (size_t i = 0; i < video->markers.size(); ++i)
      if (video->markers[i] >= 0 && (video->times[i] < kTextFrom || video->times[i] >= kTextTo + 1))
        read.push_back(video->markers[i]);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.front(), 0);
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
  }
  EXPECT_FALSE(fs::exists(OutputOf(2)));
  EXPECT_EQ(OutputFolderOpens(), 0);
  EXPECT_EQ(static_cast<int>(opened_.size()), opensBeforeBatch_);
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown[0].text.toStdString();
  ExpectNoDialogOpen();
}

}  // namespace
