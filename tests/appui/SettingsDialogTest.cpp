// The output settings dialog as the user drives it: typed boxes and their
// checks, format picks, Default, Ok and Cancel, and the main window's
// Settings commands. Every format's Default + Ok must give settings the
// command line converts with.
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "UiTestSupport.h"
#include "app/core/GlobalObject.h"
#include "app/jobs/CommandLine.h"
#include "app/ui/MainWindow.h"
#include "presets/FormatCatalog.h"
#include "presets/SettingsChoices.h"
#include "presets/ui/FormatListBox.h"
#include "presets/ui/SettingsCombo.h"
#include "presets/ui/SettingsDialog.h"
#include "settings/IniFile.h"
#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using qv::ui::TfrmSettings;
using qv::ui::TSettingsCombo;

// Every group of the format list open.
constexpr const char* kOpenGroups = "[lstformat]\n0=0\n1=0\n2=0\n";

// Fixture that keeps one settings dialog for the whole test and reads back what Ok wrote through
// the INI file at SettingsPath(). A second Open reuses that same object, as the main window does,
// so a reopened dialog shows whatever it reloads on show.
class SettingsDialogTest : public qv::test::UiTest {
 protected:
  // The dialog is reset before the base teardown runs, so no window of this fixture is still alive
  // at that point.
  void TearDown() override {
    dialog_.reset();
    UiTest::TearDown();
  }

  // The dialog is created only when none exists, so a test that built its own dialog, or reopens
  // one after Cancel, keeps that object. The default preset path is evaluated at each call.
  // Waiting for exposed and then active lets later focus changes and Tab keys reach the boxes. A
  // failed ASSERT here returns only from Open, not from the test.
  void Open(const std::string& presetFile = TGlobalObject().PresetFile()) {
    if (!dialog_) dialog_ = std::make_unique<TfrmSettings>(SettingsPath(), presetFile);
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    dialog_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
  }
  // Picks a format in the dialog's list as the user does.
  void Pick(int code) {
    // The list is opened with the arrow, as a click would open it. The row is then looked up by
    // caption, not by code.
    qv::ui::TFormatField* field = dialog_->fmtFormat;
    field->ArrowClick();
    ASSERT_TRUE(field->IsListVisible());
    // The list stays inside the dialog.
    EXPECT_TRUE(dialog_->rect().contains(field->ListBox()->geometry()));
    // A negative row means the caption is not in the list. The assertion reports that together
    // with the code.
    const int row = field->Model().FindCaption(FormatCaption(code));
    ASSERT_GE(row, 0) << code;
    field->PressRow(row, 100);
    // Pressing a row closes the list, so a list that is still shown means the press did not count
    // as a pick.
    ASSERT_FALSE(field->IsListVisible());
  }
  // Types into a box from empty, then leaves it with Tab.
  void TypeAndLeave(TSettingsCombo* box, const char* text) {
    // Focus must really be in the box, or the typed keys go elsewhere. Clearing the line edit
    // makes the typing start from empty. Tab moves focus away, which is when the tests below
    // expect the box's check and its messages.
    box->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(box->hasFocus());
    box->lineEdit()->clear();
    QTest::keyClicks(box, QString::fromLatin1(text));
    QTest::keyClick(box, Qt::Key_Tab);
    ASSERT_FALSE(box->hasFocus());
  }
  std::string Stored(int code, const char* key) const {
    return qv::IniFile(SettingsPath()).ReadString(FormatSection(code), key, "<none>");
  }
  std::string Setting(const char* key) const {
    return qv::IniFile(SettingsPath()).ReadString("settings", key, "<none>");
  }
  // Past the end this gives an empty text, so a missing message fails the comparison instead of
  // indexing out of range.
  QString Shown(size_t i) const { return i < boxes_.shown.size() ? boxes_.shown[i].text : QString(); }

  // Null until Open or a test creates it; TearDown destroys it.
  std::unique_ptr<TfrmSettings> dialog_;
};

TEST_F(SettingsDialogTest, OpensOnTheStoredFormatWithItsDefaultsAndFillsTheLists) {
  // Format 105 is stored with every list group open, and there is no section for it yet.
  WriteSettings(std::string("[settings]\nFormatName=WMV Video (*.wmv)\nFormatCode=105\n") + kOpenGroups);
  Open();
  EXPECT_EQ(dialog_->size(), QSize(475, 370));
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Settings"));
  EXPECT_EQ(dialog_->fmtFormat->Field()->text(), QStringLiteral("WMV Video (*.wmv)"));
  EXPECT_EQ(dialog_->PendingFormatCode(), 105);
  // Nothing stored for the format yet: its preset's default items.
  EXPECT_EQ(dialog_->cmbVideoEncoder->currentText(), QStringLiteral("wmv2"));
  EXPECT_EQ(dialog_->cmbVideoBitRate->currentText(), QStringLiteral("1000"));
  EXPECT_EQ(dialog_->cmbAudioEncoder->currentText(), QStringLiteral("wma2"));
  EXPECT_EQ(dialog_->cmbZoom->currentText(), QStringLiteral("Full screen"));
  EXPECT_EQ(dialog_->cmbZoom->count(), 3);
  EXPECT_EQ(dialog_->cmbVolume->count(), 12);
  EXPECT_EQ(dialog_->cmbVolume->maxVisibleItems(), 12);
  EXPECT_TRUE(dialog_->cmbVideoSize->isEditable());
  EXPECT_FALSE(dialog_->cmbFrameRate->isEditable());

  // An audio format: the video group is off, the audio group on.
  Pick(204);
  for (TSettingsCombo* box : {dialog_->cmbVideoSize, dialog_->cmbVideoEncoder, dialog_->cmbVideoBitRate,
                              dialog_->cmbFrameRate, dialog_->cmbZoom, dialog_->cmbAudioBitRate})
    EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
  for (TSettingsCombo* box :
       {dialog_->cmbSampleRate, dialog_->cmbAudioEncoder, dialog_->cmbChannel, dialog_->cmbVolume})
    EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();
  // The frame size list is emptied as well as disabled for an audio format.
  EXPECT_EQ(dialog_->cmbVideoSize->count(), 0);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SettingsDialogTest, FrameSizeIsMadeEvenWhenLeft) {
  Open();
  struct Case {
    const char* typed;
    const char* result;
  };
  // Each odd dimension goes down by one (321x241 gives 320x240); zero goes up to 2 (0x0 gives
  // 2x2).
  for (const Case c : {Case{"321x241", "320x240"}, Case{"0x0", "2x2"}}) {
    SCOPED_TRACE(c.typed);
    // Cleared per case, so the size check below counts only this case's messages.
    boxes_.shown.clear();
    TypeAndLeave(dialog_->cmbVideoSize, c.typed);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    // The correct value follows the colon with no space between them.
    EXPECT_EQ(Shown(0), QStringLiteral("Frame Size must be a multiple of 2.\nThe correct value:") +
                            QString::fromLatin1(c.result));
    EXPECT_EQ(boxes_.shown[0].caption, QStringLiteral("Input Error!"));
    EXPECT_EQ(boxes_.shown[0].buttons, QMessageBox::Ok);
    EXPECT_EQ(dialog_->cmbVideoSize->currentText(), QString::fromLatin1(c.result));
  }
  // A size that cannot be used gives way to the list's second item.
  boxes_.shown.clear();
  // The text is set directly rather than typed, because the key filter would drop the "-". Tab
  // alone then runs the check.
  dialog_->cmbVideoSize->setFocus(Qt::MouseFocusReason);
  dialog_->cmbVideoSize->setEditText(QStringLiteral("-640x480"));
  QTest::keyClick(dialog_->cmbVideoSize, Qt::Key_Tab);
  EXPECT_EQ(Shown(0), QStringLiteral("Frame Size is not a valid value!"));
  // 176x144 is the item the comment above refers to as the list's second item.
  EXPECT_EQ(dialog_->cmbVideoSize->currentText(), QStringLiteral("176x144"));
}

TEST_F(SettingsDialogTest, TypingFiltersDiscardKeys) {
  Open();
  // Frame size: digits and one "x" once the box holds text.
  TypeAndLeave(dialog_->cmbVideoSize, "640xx48a0");
  EXPECT_EQ(dialog_->cmbVideoSize->currentText(), QStringLiteral("640x480"));
  EXPECT_TRUE(boxes_.shown.empty());
  // Numbers only, with a message for every other key.
  TypeAndLeave(dialog_->cmbAudioBitRate, "1a2.8");
  EXPECT_EQ(dialog_->cmbAudioBitRate->currentText(), QStringLiteral("128"));
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(Shown(0), QStringLiteral("Please enter numerical."));
  EXPECT_EQ(Shown(1), QStringLiteral("Please enter numerical."));
}

TEST_F(SettingsDialogTest, VideoBitRateAcceptsAsSourceAndReplacesAnEmptyText) {
  WriteSettings("[settings]\nFormatCode=103\nFormatName=H.264/MPEG-4 AVC Video (*.mp4)\n");
  Open();
  TSettingsCombo* box = dialog_->cmbVideoBitRate;
  box->setFocus(Qt::MouseFocusReason);
  // "as source" passes the video bit rate check without a message.
  box->setEditText(QStringLiteral("as source"));
  QTest::keyClick(box, Qt::Key_Tab);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(box->currentText(), QStringLiteral("as source"));

  TypeAndLeave(box, "");
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(Shown(0), QStringLiteral("Video BitRate is not a valid value!"));
  // An empty text is replaced by the list's item 1, which for this format is 256.
  EXPECT_EQ(box->currentText(), box->itemText(1));
  EXPECT_EQ(box->currentText(), QStringLiteral("256"));

  // Sample rate and audio bit rate take their own messages.
  dialog_->cmbSampleRate->setFocus(Qt::MouseFocusReason);
  // The earlier message is not cleared, so this one is at index 1.
  dialog_->cmbSampleRate->setEditText(QString());
  QTest::keyClick(dialog_->cmbSampleRate, Qt::Key_Tab);
  EXPECT_EQ(Shown(1), QStringLiteral("Audio SampleRate is not a valid value!"));
  EXPECT_EQ(dialog_->cmbSampleRate->currentText(), QStringLiteral("22050"));
}

TEST_F(SettingsDialogTest, ReturnInABoxChecksItBeforeOkStores) {
  WriteSettings("[settings]\nFormatCode=0\nFormatName=MPEG-4 Video(*.mp4)\n");
  Open();
  // Return both checks the box and accepts the dialog. The size is corrected first, with one
  // message, and the corrected text is what gets stored.
  dialog_->cmbVideoSize->setFocus(Qt::MouseFocusReason);
  dialog_->cmbVideoSize->lineEdit()->clear();
  QTest::keyClicks(dialog_->cmbVideoSize, QStringLiteral("641x481"));
  QTest::keyClick(dialog_->cmbVideoSize, Qt::Key_Return);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(Stored(0, "paraVideoSize"), "640x480");
  // An index is stored alongside the text; the earlier 103 test stores -1 for a text that matches
  // no item.
  EXPECT_EQ(Stored(0, "iVideoSize"), "6");  // the text is one of the items
}

TEST_F(SettingsDialogTest, GsmAndVolumeMappingsOnOk) {
  // A preset of our own that offers gsm.
  const fs::path presets = home_->path() / "presets.ini";
  // The section offers gsm as the second audio encoder, with volumes of 50%, 100% and 200%.
  std::ofstream(presets)
      << "[formatInfo204]\nFormat=wav\nFileExt=wav\nAudioEncoder=pcm_s16,gsm\n"
         "SampleRate=as source,22050,44100\nChannel=as source,mono 1 channel,stereo 2 channels\n"
         "Volume=50%,100%,200%\nAudioBitRate=null\n";
  WriteSettings("[settings]\nFormatCode=204\nFormatName=WAV - Waveform Audio (*.wav)\n");
  // The dialog reads this preset file instead of the global one.
  Open(presets.string());
  dialog_->cmbAudioEncoder->setCurrentIndex(1);
  dialog_->cmbSampleRate->SelectItem(2);
  dialog_->cmbChannel->setCurrentIndex(2);
  dialog_->cmbVolume->setCurrentIndex(1);
  QTest::mouseClick(dialog_->btnOk, Qt::LeftButton);
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  // Choosing gsm stores its library encoder name, 8000 Hz and one channel, even though sample rate
  // item 2 and channel item 2 were picked.
  EXPECT_EQ(Stored(204, "paraAudioEncoder"), "libgsm");
  EXPECT_EQ(Stored(204, "paraSampleRate"), "8000");
  EXPECT_EQ(Stored(204, "paraChannel"), "1");
  // The 100% item is stored as 256, while iVolume keeps the item index 1.
  EXPECT_EQ(Stored(204, "paraVolume"), "256");
  EXPECT_EQ(Stored(204, "iVolume"), "1");
  EXPECT_EQ(Stored(204, "Description"), "WAV - Waveform Audio (*.wav)");
  // An audio format stores no video keys at all.
  EXPECT_EQ(Stored(204, "paraVideoEncoder"), "<none>");
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SettingsDialogTest, OkThatCannotSaveKeepsTheDialogOpen) {
  // A file where the settings file's folder should be.
  const fs::path blocker = home_->path() / "blocker";
  std::ofstream(blocker) << "x";
  // The dialog is built here with that path, so Open skips its own creation.
  dialog_ = std::make_unique<TfrmSettings>((blocker / "settings.ini").string(), TGlobalObject().PresetFile());
  Open();
  QTest::mouseClick(dialog_->btnOk, Qt::LeftButton);
  // A failed save warns once and leaves the dialog open instead of closing it.
  EXPECT_TRUE(dialog_->isVisible());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(Shown(0).startsWith(QStringLiteral("The settings could not be saved")))
      << Shown(0).toStdString();
  EXPECT_EQ(boxes_.shown[0].icon, QMessageBox::Warning);
}

TEST_F(SettingsDialogTest, AnotherFormatThenCancelChangesNothing) {
  WriteSettings(std::string("[settings]\nFormatName=MPEG-4 Video(*.mp4)\nFormatCode=0\n") + kOpenGroups);
  // The whole file is kept so Cancel can be shown to write nothing at all.
  const std::string before = SettingsText();
  Open();
  Pick(200);
  EXPECT_EQ(dialog_->PendingFormatCode(), 200);
  EXPECT_EQ(dialog_->fmtFormat->Field()->text(), QString::fromLatin1(FormatCaption(200)));
  dialog_->cmbVolume->setCurrentIndex(0);
  QTest::mouseClick(dialog_->btnCancel, Qt::LeftButton);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(Setting("FormatName"), "MPEG-4 Video(*.mp4)");
  EXPECT_EQ(Setting("FormatCode"), "0");
  EXPECT_EQ(SettingsText(), before);

  // Opened again, the dialog shows the stored format, not the forgotten pick.
  Open();
  EXPECT_EQ(dialog_->PendingFormatCode(), 0);
  EXPECT_EQ(dialog_->fmtFormat->Field()->text(), QStringLiteral("MPEG-4 Video(*.mp4)"));
}

TEST_F(SettingsDialogTest, PickingAFormatRestoresItsTypedTextsAndOkStoresThem) {
  // Section 103 holds typed texts (index -1 with a text), an index only for the audio bit rate,
  // and a zoom text that matches no item.
  WriteSettings(
      std::string("[settings]\nFormatName=MPEG-4 Video(*.mp4)\nFormatCode=0\n") + kOpenGroups +
      "[formatInfo103]\niVideoSize=-1\nparaVideoSize=400x300\niVideoBitRate=-1\nparaVideoBitRate=1234\n"
      "iAudioBitRate=2\niSampleRate=-1\nparaSampleRate=as source\nparaZoom=center\n");
  Open();
  Pick(103);
  EXPECT_EQ(dialog_->cmbVideoSize->currentText(), QStringLiteral("400x300"));
  EXPECT_EQ(dialog_->cmbVideoBitRate->currentText(), QStringLiteral("1234"));
  // Index 2 with no text selects the list's item 2, which is 64.
  EXPECT_EQ(dialog_->cmbAudioBitRate->currentText(), QStringLiteral("64"));
  EXPECT_EQ(dialog_->cmbSampleRate->currentText(), QStringLiteral("as source"));
  // Nothing matches "center", yet Ok below stores the text unchanged.
  EXPECT_EQ(dialog_->cmbZoom->currentIndex(), -1);  // "center" has no entry

  QTest::mouseClick(dialog_->btnOk, Qt::LeftButton);
  EXPECT_EQ(Setting("FormatCode"), "103");
  EXPECT_EQ(Setting("FormatName"), FormatCaption(103));
  EXPECT_EQ(Stored(103, "paraVideoSize"), "400x300");
  EXPECT_EQ(Stored(103, "iVideoSize"), "-1");
  EXPECT_EQ(Stored(103, "paraVideoBitRate"), "1234");
  EXPECT_EQ(Stored(103, "paraSampleRate"), "as source");
  // "as source" is item 0, so its index is stored as 0 instead of the -1 read in.
  EXPECT_EQ(Stored(103, "iSampleRate"), "0");
  EXPECT_EQ(Stored(103, "paraZoom"), "center");
  // H.264 extras from the preset.
  EXPECT_EQ(Stored(103, "paraVideoEncoder"), "libx264");
  EXPECT_EQ(Stored(103, "paraGop"), "250");
  EXPECT_EQ(Stored(103, "paraLevel"), "41");
  // The preset gives no qscale for this format, so no key is written.
  EXPECT_EQ(Stored(103, "paraQscale"), "<none>");
  // The dialog list's group states are stored too.
  EXPECT_EQ(qv::IniFile(SettingsPath()).ReadString("lstformat", "2", ""), "0");
}

TEST_F(SettingsDialogTest, DefaultThenOkForEveryFormatConverts) {
  const fs::path source = qv::test::FixturePath(qv::test::Fixture::MovMpeg4Pcm);
  const TGlobalObject global;
  // Only the group states are stored, so each format starts from its preset.
  WriteSettings(kOpenGroups);
  for (int code : FormatCodes()) {
    SCOPED_TRACE(FormatCaption(code));
    // The same dialog is reopened for every format in turn.
    Open();
    Pick(code);
    // Choices away from the defaults, which Default puts back.
    dialog_->cmbVolume->setCurrentIndex(0);
    dialog_->cmbZoom->setCurrentIndex(2);
    // Audio formats disable the size box, so it is left alone for them.
    if (dialog_->cmbVideoSize->isEnabled()) dialog_->cmbVideoSize->setEditText(QStringLiteral("2x2"));
    QTest::mouseClick(dialog_->btnDefault, Qt::LeftButton);
    QTest::mouseClick(dialog_->btnOk, Qt::LeftButton);
    ASSERT_FALSE(dialog_->isVisible());
    ASSERT_EQ(Setting("FormatCode"), std::to_string(code));

    // Exactly what a conversion takes for a format never set up.
    const TFormatPreset preset = ReadFormatPreset(global.Presets(), code);
    // Each key and value that the defaults give for the preset must be stored exactly as given.
    for (const TSettingsChoice& c : DefaultSettingsChoices(preset))
      EXPECT_EQ(Stored(code, c.Key.c_str()), c.Value);

    // The command line converts with the stored format and values.
    const fs::path out = home_->path() / ("out" + std::to_string(code));
    std::ostringstream cout, cerr;
    // The test takes the first line of the captured output as the converted file's path.
    const int rc = qv::cli::Run({"-q", "--convert", source.string(), "--out", out.string()}, {cout, cerr});
    EXPECT_EQ(rc, 0) << cerr.str();
    const fs::path output = cout.str().substr(0, cout.str().find('\n'));
    EXPECT_EQ(output.extension().string(), "." + preset.FileExt);
    // The file must exist and be larger than 1000 bytes, not just have the right name.
    EXPECT_TRUE(fs::is_regular_file(output) && fs::file_size(output) > 1000) << output;
  }
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SettingsDialogTest, MainWindowCommandsOpenTheDialogAndOkRebuildsTheList) {
  auto main = std::make_unique<qv::ui::TfrmMain>();
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  EXPECT_TRUE(main->btnSettings->isEnabled());
  EXPECT_TRUE(main->imgbtnSettings->isEnabled());
  EXPECT_TRUE(main->mnuFileSettings->isEnabled());
  // A group opened in the main list is opened in the dialog's list too.
  main->fmtOutput->ArrowClick();
  main->fmtOutput->PressRow(2, 5);
  ASSERT_EQ(main->fmtOutput->Model().Rows().size(), 10u);

  struct Step {
    std::function<void()> command;
    bool ok;
  };
  // The two Cancel commands must leave the main list's format alone; only the third, with Ok,
  // changes it to 205.
  const Step steps[] = {
      {[&] { QTest::mouseClick(main->btnSettings, Qt::LeftButton); }, false},
      {[&] { main->mnuFileSettings->trigger(); }, false},
      {[&] { QTest::mouseClick(main->imgbtnSettings, Qt::LeftButton); }, true},
  };
  for (const Step& step : steps) {
    bool seen = false;
    // The timer is queued before the command and fires from the event loop that runs while the
    // dialog is shown. Setting seen proves that it ran before the command returned.
    QTimer::singleShot(0, main.get(), [&] {
      auto* dialog = main->findChild<TfrmSettings*>();
      ASSERT_NE(dialog, nullptr);
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_EQ(dialog->fmtFormat->Model().Rows().size(), 10u);
      const int row = dialog->fmtFormat->Model().FindCaption(FormatCaption(205));
      dialog->fmtFormat->PressRow(row, 100);
      seen = true;
      step.ok ? dialog->btnOkClick() : dialog->btnCancelClick();
    });
    step.command();
    EXPECT_TRUE(seen);
    // After Cancel the main list keeps its caption; after Ok it shows the format picked in the
    // dialog.
    EXPECT_EQ(main->fmtOutput->Field()->text().toStdString(),
              step.ok ? FormatCaption(205) : "Apple iPod Video MPEG-4 Movie (*.mp4)");
  }
  EXPECT_EQ(main->findChildren<TfrmSettings*>().size(), 1);  // created once, reused
  EXPECT_EQ(main->fmtOutput->Model().SelectedRow(), main->fmtOutput->Model().FindCaption(FormatCaption(205)));
  // Any question shown while the main window closes is answered Yes.
  boxes_.answer = QMessageBox::Yes;
  main->close();
}

}  // namespace
