/*
 * Runs the modal output settings dialog: a format field that does not store picks, above video and
 * audio groups of TSettingsCombo boxes. On each show and each format pick, it reads the preset of
 * the pending format code, fills the lists and restores the stored choices. Form and ShowForm move
 * the boxes to and from a TSettingsForm, so the functions of SettingsForm do the work. Leaving an
 * editable box runs its check. Ok checks the focused box, writes the choices, group states,
 * FormatName and FormatCode, and closes only when every write succeeds.
 */
#include "presets/ui/SettingsDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "presets/FormatCatalog.h"
#include "presets/SettingsChoices.h"
#include "presets/ui/FormatListBox.h"
#include "presets/ui/SettingsCombo.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "settings/TextUtil.h"
#include "widgets/MessageBoxes.h"

namespace qv::ui {
namespace {

namespace keys = qv::settings;

constexpr int kDialogWidth = 475;
constexpr int kDialogHeight = 370;
// Listed in the order of TSettingsForm::Zoom, 0 to 2.
const char* const kZoomCaptions[] = {"Full screen", "Letterbox", "Pan and Scan"};

QLabel* BoxCaption(QWidget* parent, const char* text, QWidget* buddy) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setBuddy(buddy);
  return label;
}

// A group of two columns of captioned boxes: `left` fills the first column
// from the top, `right` the second. The right column holds the numbers and
// keeps a fixed width; the names on the left take the rest.
QGroupBox* BoxGroup(QWidget* parent, const QString& title,
                    std::initializer_list<std::pair<const char*, QWidget*>> left,
                    std::initializer_list<std::pair<const char*, QWidget*>> right) {
  constexpr int kNumberBoxWidth = 92;
  auto* group = new QGroupBox(title, parent);
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(0, 2, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(7);
  int row = 0;
  for (const auto& [caption, box] : left) {
    box->setParent(group);
    // Grid columns: 0 caption and 1 box on the left, 2 a spacer, 3 caption and 4 box on the right.
    grid->addWidget(BoxCaption(group, caption, box), row, 0);
    grid->addWidget(box, row++, 1);
  }
  row = 0;
  for (const auto& [caption, box] : right) {
    box->setParent(group);
    box->setFixedWidth(kNumberBoxWidth);
    grid->addWidget(BoxCaption(group, caption, box), row, 3);
    grid->addWidget(box, row++, 4);
  }
  // The same column widths in both groups line the boxes up.
  grid->setColumnMinimumWidth(0, 56);
  grid->setColumnMinimumWidth(2, 2);
  grid->setColumnMinimumWidth(3, 104);
  grid->setColumnStretch(1, 1);
  // Row 3 takes any spare height, so rows stay at the top whichever column is longer.
  grid->setRowStretch(3, 1);
  return group;
}

}  // namespace

TfrmSettings::TfrmSettings(std::string settingsFile, std::string presetFile, QWidget* parent)
    : QDialog(parent), settingsFile_(std::move(settingsFile)), presetFile_(std::move(presetFile)) {
  setObjectName(QStringLiteral("frmSettings"));
  setWindowTitle(QStringLiteral("Settings"));
  setModal(true);
  setFixedSize(kDialogWidth, kDialogHeight);

  auto* formatCaption = new QLabel(QStringLiteral("Output Format:"), this);
  formatCaption->setObjectName(QStringLiteral("fieldCaption"));
  fmtFormat = new TFormatField(this);
  fmtFormat->SetSettingsFile(settingsFile_);
  // Picks stay pending until Ok writes them, so Cancel leaves the stored format unchanged.
  fmtFormat->SetStoreOnPick(false);
  auto* formatRow = new QHBoxLayout;
  formatRow->setSpacing(8);
  formatRow->addWidget(formatCaption);
  formatRow->addWidget(fmtFormat, 1);

  btnDefault = new QPushButton(QStringLiteral("&Default"), this);
  btnDefault->setObjectName(QStringLiteral("btnDefault"));
  btnOk = new QPushButton(QStringLiteral("&Ok"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // Clicking Cancel leaves the focus where it is, so no check of a box
  // being edited stands in the way of leaving.
  btnCancel->setFocusPolicy(Qt::TabFocus);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(btnDefault);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 12, 10, 12);
  layout->setSpacing(6);
  layout->addLayout(formatRow);
  layout->addWidget(BuildVideoGroup());
  layout->addWidget(BuildAudioGroup());
  layout->addStretch(1);
  layout->addLayout(buttons);

  // Tab goes through the boxes row by row, then the buttons.
  QWidget* const tabOrder[] = {cmbVideoEncoder, cmbVideoSize,  cmbZoom,    cmbVideoBitRate, cmbFrameRate,
                               cmbAudioEncoder, cmbSampleRate, cmbChannel, cmbAudioBitRate, cmbVolume,
                               btnDefault,      btnOk,         btnCancel};
  // Each pair chains the next widget in Tab order after the previous one.
  for (size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

  connect(fmtFormat, &TFormatField::formatSelected, this, &TfrmSettings::FormatPicked);
  connect(btnDefault, &QPushButton::clicked, this, &TfrmSettings::btnDefaultClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmSettings::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmSettings::btnCancelClick);

  // FrameSizeKey matches TKeyFilter directly; the number boxes ignore the text and judge the key
  // alone.
  cmbVideoSize->SetKeyFilter(FrameSizeKey);
  for (TSettingsCombo* box : {cmbVideoBitRate, cmbSampleRate, cmbAudioBitRate}) {
    box->SetKeyFilter([](std::string_view, char32_t key) { return NumberKey(key); });
    connect(box, &TSettingsCombo::notNumerical, this, [this] {
      ShowMessageBox(this, {QString::fromLatin1(kNotNumericalMessage), QStringLiteral("Warning"),
                            QMessageBox::Warning, QMessageBox::Ok});
    });
  }
  // Only the four editable boxes have checks on leaving.
  connect(cmbVideoSize, &TSettingsCombo::left, this, &TfrmSettings::cmbVideoSizeExit);
  connect(cmbVideoBitRate, &TSettingsCombo::left, this, &TfrmSettings::cmbVideoBitRateExit);
  connect(cmbAudioBitRate, &TSettingsCombo::left, this, &TfrmSettings::cmbAudioBitRateExit);
  connect(cmbSampleRate, &TSettingsCombo::left, this, &TfrmSettings::cmbSampleRateExit);
}

QWidget* TfrmSettings::BuildVideoGroup() {
  auto make = [this](const char* name, bool editable) {
    auto* box = new TSettingsCombo(editable, this);
    box->setObjectName(QString::fromLatin1(name));
    return box;
  };
  cmbVideoEncoder = make("cmbVideoEncoder", false);
  cmbVideoSize = make("cmbVideoSize", true);
  cmbZoom = make("cmbZoom", false);
  cmbVideoBitRate = make("cmbVideoBitRate", true);
  cmbFrameRate = make("cmbFrameRate", false);
  return BoxGroup(this, QStringLiteral("Video Options"), {{"Encoder:", cmbVideoEncoder}, {"Zoom:", cmbZoom}},
                  {{"Frame Size:", cmbVideoSize},
                   {"BitRate (Kbps):", cmbVideoBitRate},
                   {"FrameRate (Fps):", cmbFrameRate}});
}

QWidget* TfrmSettings::BuildAudioGroup() {
  auto make = [this](const char* name, bool editable) {
    auto* box = new TSettingsCombo(editable, this);
    box->setObjectName(QString::fromLatin1(name));
    return box;
  };
  cmbAudioEncoder = make("cmbAudioEncoder", false);
  cmbChannel = make("cmbChannel", false);
  cmbVolume = make("cmbVolume", false);
  cmbAudioBitRate = make("cmbAudioBitRate", true);
  cmbSampleRate = make("cmbSampleRate", true);
  return BoxGroup(this, QStringLiteral("Audio Options"),
                  {{"Encoder:", cmbAudioEncoder}, {"Channel:", cmbChannel}, {"Volume:", cmbVolume}},
                  {{"SampleRate (Hz):", cmbSampleRate}, {"BitRate (Kbps):", cmbAudioBitRate}});
}

TSettingsCombo* TfrmSettings::Box(TSettingsBox box) const {
  // The array must follow the order of TSettingsBox, because the enum value indexes it.
  TSettingsCombo* const boxes[] = {cmbVideoSize,    cmbVideoBitRate, cmbFrameRate,
                                   cmbVideoEncoder, cmbAudioBitRate, cmbSampleRate,
                                   cmbAudioEncoder, cmbChannel,      cmbVolume};
  return boxes[box];
}

void TfrmSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Rebuilding on each show reloads the group states and the stored name. Re-reading the pending
  // code and name drops any pick left from a cancelled showing.
  fmtFormat->BuildFormatList();
  const qv::IniFile settings(settingsFile_);
  pendingCode_ = settings.ReadInteger(keys::kSection, keys::kFormatCode, keys::kDefaultFormatCode);
  pendingName_ = settings.ReadString(keys::kSection, keys::kFormatName, keys::kDefaultDialogFormatName);
  // The lists come first: RestoreChoices reads them back through Form and takes its defaults from
  // preset_.
  LoadLists(pendingCode_);
  RestoreChoices(pendingCode_);
}

void TfrmSettings::hideEvent(QHideEvent* event) {
  // The floating list belongs to the dialog window and would otherwise stay shown.
  fmtFormat->HideList();
  QDialog::hideEvent(event);
}

void TfrmSettings::LoadLists(int code) {
  // preset_ is kept for the defaults of RestoreChoices, for the Default button and for
  // ChoicesToStore.
  preset_ = ReadFormatPreset(qv::IniFile(presetFile_), code);
  ShowForm(LoadSettingsLists(preset_));
}

void TfrmSettings::RestoreChoices(int code) {
  TSettingsForm form = Form();
  ::RestoreChoices(form, qv::IniFile(settingsFile_), code, DefaultSettingsChoices(preset_));
  ShowForm(form);
}

TSettingsForm TfrmSettings::Form() const {
  TSettingsForm form;
  for (int b = 0; b < kSettingsBoxCount; ++b)
    form.Boxes[static_cast<size_t>(b)] = Box(static_cast<TSettingsBox>(b))->State();
  // Only the zoom index and enabled state are read; ShowForm rebuilds the zoom items from
  // kZoomCaptions.
  form.Zoom = cmbZoom->currentIndex();
  form.ZoomEnabled = cmbZoom->isEnabled();
  return form;
}

void TfrmSettings::ShowForm(const TSettingsForm& form) {
  for (int b = 0; b < kSettingsBoxCount; ++b)
    Box(static_cast<TSettingsBox>(b))->ShowState(form.Boxes[static_cast<size_t>(b)]);
  TBoxState zoom;
  for (const char* caption : kZoomCaptions) zoom.Items.emplace_back(caption);
  zoom.Enabled = form.ZoomEnabled;
  // A zoom of -1, or any other index out of range, selects nothing.
  zoom.Select(form.Zoom);
  cmbZoom->ShowState(zoom);
}

void TfrmSettings::FormatPicked(int code, const QString& caption) {
  // The caption becomes the Description and the FormatName written on Ok.
  pendingName_ = caption.toStdString();
  pendingCode_ = code;
  // The stored choices of the new format, typed texts included.
  LoadLists(code);
  RestoreChoices(code);
}

void TfrmSettings::ApplyCheck(TSettingsCombo* box, const TBoxCheck& check) {
  if (!check.Message.empty())
    ShowMessageBox(this, {QString::fromStdString(check.Message), QString::fromStdString(check.Caption),
                          QMessageBox::Warning, QMessageBox::Ok});
  // The replacement comes first and may be overwritten. An invalid text is replaced by item 1 when
  // there are two or more items. Failing that, an Unusable text falls back to item 0 when it is
  // the only item, or to no text; otherwise the typed text stays.
  if (check.Replacement) box->setEditText(QString::fromStdString(*check.Replacement));
  if (check.SelectSecondItem && box->count() > 1)
    box->SelectItem(1);
  else if (check.Unusable)
    box->SelectItem(box->count() == 1 ? 0 : -1);
}

void TfrmSettings::cmbVideoSizeExit() {
  ApplyCheck(cmbVideoSize, CheckFrameSize(cmbVideoSize->currentText().toStdString()));
}

void TfrmSettings::cmbVideoBitRateExit() {
  ApplyCheck(cmbVideoBitRate, CheckVideoBitRate(cmbVideoBitRate->currentText().toStdString()));
}

void TfrmSettings::cmbAudioBitRateExit() {
  ApplyCheck(cmbAudioBitRate, CheckAudioBitRate(cmbAudioBitRate->currentText().toStdString()));
}

void TfrmSettings::cmbSampleRateExit() {
  ApplyCheck(cmbSampleRate, CheckSampleRate(cmbSampleRate->currentText().toStdString()));
}

void TfrmSettings::CheckFocusedBox() {
  QWidget* focused = focusWidget();
  if (!focused) return;
  // The focus sits on the combo's own line edit, a child of the box, so isAncestorOf is tested as
  // well as equality.
  if (cmbVideoSize->isAncestorOf(focused) || focused == cmbVideoSize) cmbVideoSizeExit();
  if (cmbVideoBitRate->isAncestorOf(focused) || focused == cmbVideoBitRate) cmbVideoBitRateExit();
  if (cmbAudioBitRate->isAncestorOf(focused) || focused == cmbAudioBitRate) cmbAudioBitRateExit();
  if (cmbSampleRate->isAncestorOf(focused) || focused == cmbSampleRate) cmbSampleRateExit();
}

void TfrmSettings::btnDefaultClick() {
  TSettingsForm form = Form();
  // Items and enabled states come from the current boxes; only the selections change.
  SelectDefaultChoices(form, preset_);
  ShowForm(form);
}

void TfrmSettings::btnOkClick() {
  // Return in a box presses Ok without leaving the box: check it first.
  CheckFocusedBox();
  // When storing fails, the dialog stays open.
  if (!StoreChoices()) return;
  accept();
}

bool TfrmSettings::StoreChoices() {
  qv::IniFile settings(settingsFile_);
  const std::string section = FormatSection(pendingCode_);
  // Description is written first. Each further write runs only while all earlier ones succeeded,
  // so FormatName and FormatCode, written last, change only after the format's section and the
  // group states are saved.
  bool stored = settings.WriteString(section, qv::choice::kDescription, pendingName_);
  for (const TSettingsChoice& c : ChoicesToStore(Form(), preset_))
    stored = stored && settings.WriteString(section, c.Key, c.Value);
  stored = stored && fmtFormat->SaveGroupStates();
  stored = stored && settings.WriteString(keys::kSection, keys::kFormatName, pendingName_);
  stored = stored && settings.WriteInteger(keys::kSection, keys::kFormatCode, pendingCode_);
  if (!stored) {
    // The dialog stays open, so nothing the user chose is lost.
    std::string text = "The settings could not be saved to " + settingsFile_;
    // The settings file's own error text, when it has one, follows the file name.
    if (!settings.LastErrorMessage().empty()) text += ":\n" + settings.LastErrorMessage();
    ShowMessageBox(this, {QString::fromStdString(qv::ErrorBoxText(text)), QStringLiteral("Warning"),
                          QMessageBox::Warning, QMessageBox::Ok});
  }
  return stored;
}

void TfrmSettings::btnCancelClick() {
  // Nothing is written; the next showEvent re-reads the stored format, so the pending pick is
  // dropped.
  reject();
}

}  // namespace qv::ui
