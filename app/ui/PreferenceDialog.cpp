/*
 * Builds the preferences dialog and moves settings between the stored file and its controls.
 * LoadSettings fills the controls on every show, and only btnOkClick writes them back, so Cancel
 * or closing discards edits. The size pair and the format pair each keep at least one box checked
 * through KeepOneChecked on their toggled signals. The JPEG quality slider and spin box mirror
 * each other and are enabled only while JPG is checked. Brows goes through the folder chooser
 * given by the caller, and Open opens the folder read from the settings.
 */
#include "app/ui/PreferenceDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/core/Folders.h"
#include "app/core/GlobalObject.h"
#include "app/core/OutputFolders.h"
#include "app/ui/DirectoryDialog.h"
#include "settings/SettingsKeys.h"
#include "widgets/Icons.h"
#include "widgets/MessageBoxes.h"

namespace qv::ui {

namespace keys = qv::settings;

TfrmPreference::TfrmPreference(const TGlobalObject& global, std::function<TfmDirectory&()> chooser,
                               QWidget* parent)
    : QDialog(parent), global_(global), chooser_(std::move(chooser)) {
  setObjectName(QStringLiteral("frmPreference"));
  setWindowTitle(QStringLiteral("Preference"));
  setModal(true);
  setFixedSize(480, 390);

  auto* snapshot = new QGroupBox(QStringLiteral("Snapshot"), this);
  edtSnapDir = new QLineEdit(snapshot);
  edtSnapDir->setObjectName(QStringLiteral("edtSnapDir"));
  edtSnapDir->setReadOnly(true);
  btnOpen = new QPushButton(QStringLiteral("&Open"), snapshot);
  btnOpen->setObjectName(QStringLiteral("btnOpen"));
  btnBrows = new QPushButton(QStringLiteral("&Brows"), snapshot);
  btnBrows->setObjectName(QStringLiteral("btnBrows"));
  ckFullSize = new QCheckBox(QStringLiteral("Full Size"), snapshot);
  ckSmallSize = new QCheckBox(QStringLiteral("Small Size"), snapshot);
  ckBmp = new QCheckBox(QStringLiteral("BMP"), snapshot);
  ckJpg = new QCheckBox(QStringLiteral("JPG"), snapshot);
  ckFullSize->setObjectName(QStringLiteral("ckFullSize"));
  ckSmallSize->setObjectName(QStringLiteral("ckSmallSize"));
  ckBmp->setObjectName(QStringLiteral("ckBmp"));
  ckJpg->setObjectName(QStringLiteral("ckJpg"));
  trcQuality = new QSlider(Qt::Horizontal, snapshot);
  trcQuality->setObjectName(QStringLiteral("trcQuality"));
  // Both quality controls share the range 1..100, so the mirroring connections never clamp one to
  // a value the other lacks.
  trcQuality->setRange(1, 100);
  trcQuality->setPageStep(10);
  spnQuality = new QSpinBox(snapshot);
  spnQuality->setObjectName(QStringLiteral("spnQuality"));
  spnQuality->setRange(1, 100);
  auto* note = new QLabel(QStringLiteral("(The higher the value, the better the image quality.)"), snapshot);
  note->setObjectName(QStringLiteral("noteLabel"));

  auto* folderRow = new QHBoxLayout;
  folderRow->setSpacing(6);
  folderRow->addWidget(edtSnapDir, 1);
  folderRow->addWidget(btnOpen);
  folderRow->addWidget(btnBrows);
  auto* qualityRow = new QHBoxLayout;
  qualityRow->setSpacing(10);
  qualityRow->addWidget(trcQuality, 1);
  qualityRow->addWidget(spnQuality);

  auto* grid = new QGridLayout(snapshot);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(8);
  grid->addWidget(new QLabel(QStringLiteral("Snapshot folder:"), snapshot), 0, 0, 1, 3);
  grid->addLayout(folderRow, 1, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Snapshot size:"), snapshot), 2, 0);
  grid->addWidget(ckFullSize, 2, 1);
  grid->addWidget(ckSmallSize, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("Snapshot format:"), snapshot), 3, 0);
  grid->addWidget(ckBmp, 3, 1);
  grid->addWidget(ckJpg, 3, 2);
  grid->addWidget(new QLabel(QStringLiteral("Jpg Compression Quality:"), snapshot), 4, 0);
  grid->addLayout(qualityRow, 4, 1, 1, 2);
  grid->addWidget(note, 5, 0, 1, 3, Qt::AlignRight);
  grid->setColumnStretch(2, 1);

  auto* priority = new QGroupBox(QStringLiteral("Work priority"), this);
  priority->setObjectName(QStringLiteral("rgPriority"));
  rgPriority = new QButtonGroup(this);
  auto* priorityRow = new QHBoxLayout(priority);
  // Each button's id is its index here, and that index is the priority value stored in the
  // settings.
  const char* names[] = {"Idle", "Normal", "Lower", "Lowest"};
  for (int i = 0; i < 4; ++i) {
    auto* rb = new QRadioButton(QString::fromLatin1(names[i]), priority);
    rb->setObjectName(QStringLiteral("rbPriority%1").arg(i));
    rgPriority->addButton(rb, i);
    priorityRow->addWidget(rb);
  }
  priorityRow->addStretch(1);

  btnDefault = new QPushButton(QStringLiteral("&Default"), this);
  btnDefault->setObjectName(QStringLiteral("btnDefault"));
  btnOk = new QPushButton(QStringLiteral("&Ok"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnDefault);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 10, 14, 14);
  layout->setSpacing(10);
  layout->addWidget(snapshot);
  layout->addWidget(priority);
  layout->addStretch(1);
  layout->addLayout(buttons);

  // The box passed first is the one that just toggled: unchecking Full Size while Small Size is
  // off turns Full Size back on. That re-check toggles again, but one box is now on, so it stops
  // there.
  connect(ckFullSize, &QCheckBox::toggled, this, [this] { KeepOneChecked(ckFullSize, ckSmallSize); });
  connect(ckSmallSize, &QCheckBox::toggled, this, [this] { KeepOneChecked(ckSmallSize, ckFullSize); });
  connect(ckBmp, &QCheckBox::toggled, this, [this] { KeepOneChecked(ckBmp, ckJpg); });
  connect(ckJpg, &QCheckBox::toggled, this, [this] {
    KeepOneChecked(ckJpg, ckBmp);
    // Quality controls follow the JPG box on every toggle.
    UpdateQualityControls();
  });
  // setValue emits valueChanged only when the value changes, so the two mirroring connections stop
  // after one round.
  connect(trcQuality, &QSlider::valueChanged, spnQuality, &QSpinBox::setValue);
  connect(spnQuality, &QSpinBox::valueChanged, trcQuality, &QSlider::setValue);
  connect(btnDefault, &QPushButton::clicked, this, &TfrmPreference::btnDefaultClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmPreference::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnOpen, &QPushButton::clicked, this, &TfrmPreference::btnOpenClick);
  connect(btnBrows, &QPushButton::clicked, this, &TfrmPreference::btnBrowsClick);
}

void TfrmPreference::showEvent(QShowEvent* event) {
  // Loading before the base show means each showing starts from the stored values, dropping edits
  // left from an earlier showing that was cancelled.
  LoadSettings();
  QDialog::showEvent(event);
}

void TfrmPreference::LoadSettings() {
  SetFolderField(*edtSnapDir, FolderFieldText(qv::RepairFolderSetting(global_, keys::kSnapOutPutDir)));
  const qv::IniFile settings = global_.Settings();
  auto flag = [&](const char* key) {
    // Only a stored 1 counts as checked; any other number, e.g. 2, reads as unchecked.
    return settings.ReadInteger(keys::kSection, key, keys::kDefaultSnapFlag) == 1;
  };
  {
    // The stored state as it is; a file with both boxes of a pair off still
    // ends with the first box on, so some snapshot is always saved.
    const QSignalBlocker b1(ckFullSize), b2(ckSmallSize), b3(ckBmp), b4(ckJpg);
    // Signals are blocked, so KeepOneChecked cannot force a box back on while its partner still
    // holds the previous showing's state. The two checks after it apply the pairing rule once all
    // four boxes are read.
    ckFullSize->setChecked(flag(keys::kSnapFullSize));
    ckSmallSize->setChecked(flag(keys::kSnapSmallSize));
    ckBmp->setChecked(flag(keys::kSnapBmp));
    ckJpg->setChecked(flag(keys::kSnapJpg));
    if (!ckFullSize->isChecked() && !ckSmallSize->isChecked()) ckFullSize->setChecked(true);
    if (!ckBmp->isChecked() && !ckJpg->isChecked()) ckBmp->setChecked(true);
  }
  const int quality = settings.ReadInteger(keys::kSection, keys::kJpgCmp, keys::kDefaultJpgCmp);
  trcQuality->setValue(quality);
  // Both controls are set because the mirroring connections are live, and each clamps to 1..100; a
  // stored 0 shows as 1.
  spnQuality->setValue(quality);
  int priority = settings.ReadInteger(keys::kSection, keys::kPriority, keys::kDefaultPriority);
  // Keeps the index within the four button ids 0..3, so button() finds a button.
  if (priority < 0 || priority > 3) priority = keys::kDefaultPriority;
  rgPriority->button(priority)->setChecked(true);
  // Called explicitly because the blocked ckJpg toggles above did not run it.
  UpdateQualityControls();
}

void TfrmPreference::KeepOneChecked(QCheckBox* box, QCheckBox* partner) {
  // Only the box that just changed is turned back on; the partner is left as it is.
  if (!box->isChecked() && !partner->isChecked()) box->setChecked(true);
}

void TfrmPreference::UpdateQualityControls() {
  trcQuality->setEnabled(ckJpg->isChecked());
  spnQuality->setEnabled(ckJpg->isChecked());
}

void TfrmPreference::btnDefaultClick() {
  // Resets only the controls; nothing is stored until Ok.
  SetFolderField(*edtSnapDir, FolderFieldText(qv::DefaultOutputFolder()));
  // Bmp is checked before Jpg is cleared. In the other order, clearing Jpg while Bmp was off would
  // make KeepOneChecked check Jpg again. Full Size comes before Small Size for the same reason.
  ckBmp->setChecked(true);
  ckJpg->setChecked(false);
  ckFullSize->setChecked(true);
  ckSmallSize->setChecked(false);
  rgPriority->button(1)->setChecked(true);
  spnQuality->setValue(20);
  trcQuality->setValue(20);
}

void TfrmPreference::btnOkClick() {
  qv::IniFile settings = global_.Settings();
  const std::string folder = edtSnapDir->text().toStdString();
  // An empty folder field is stored as kDefaultFolderText, not as an empty string.
  settings.WriteString(keys::kSection, keys::kSnapOutPutDir,
                       folder.empty() ? keys::kDefaultFolderText : folder);
  settings.WriteInteger(keys::kSection, keys::kSnapBmp, ckBmp->isChecked() ? 1 : 0);
  settings.WriteInteger(keys::kSection, keys::kSnapJpg, ckJpg->isChecked() ? 1 : 0);
  settings.WriteInteger(keys::kSection, keys::kSnapFullSize, ckFullSize->isChecked() ? 1 : 0);
  settings.WriteInteger(keys::kSection, keys::kSnapSmallSize, ckSmallSize->isChecked() ? 1 : 0);
  if (spnQuality->value() > 0) settings.WriteInteger(keys::kSection, keys::kJpgCmp, spnQuality->value());
  // checkedId is -1 when no button is checked; that case stores 0.
  settings.WriteInteger(keys::kSection, keys::kPriority, std::max(0, rgPriority->checkedId()));
  // Accepts only after every value has been written.
  accept();
}

void TfrmPreference::btnOpenClick() {
  if (edtSnapDir->text().size() > 2)
    OpenFolder(FolderFieldText(qv::ReadFolderSetting(global_, keys::kSnapOutPutDir)));
}

void TfrmPreference::btnBrowsClick() {
  // The chooser is fetched on each click, not kept by the dialog.
  BrowseForFolderSetting(chooser_(), global_, keys::kSnapOutPutDir, *edtSnapDir);
}

}  // namespace qv::ui
