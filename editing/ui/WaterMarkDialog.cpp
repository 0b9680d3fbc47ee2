/*
 * Runs the watermark editor, a modal dialog that plays one job's file through a crop player it
 * owns, draws text and picture items over the video as layers of a TWatermarkView, and lets the
 * user place, style, time and order them until OK stores the list. SetJob only records the file,
 * the items and the crop. The first show queues FormShow, which opens the file, and the player's
 * file-open callback sizes the bars and restores the items into list_ and the view. Frames reach
 * the main thread through slot_ and ShowNewestFrame, which also sets each layer's visibility by
 * time. Handlers write the selected row of list_ and redraw its layer, while loading_ keeps them
 * quiet as LoadControls fills the controls from a row.
 */
#include "editing/ui/WaterMarkDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/qtsupport/FrameBitmapImage.h"
#include "editing/qt/QtWatermarkDrawing.h"
#include "editing/ui/WatermarkListModel.h"
#include "editing/ui/WatermarkView.h"
#include "settings/SettingsKeys.h"
#include "settings/TextUtil.h"
#include "widgets/Buttons.h"
#include "widgets/MessageBoxes.h"
#include "widgets/TrackBar2.h"

namespace qv::ui {
namespace {

// The video view is fixed at 480 by 360 whatever the frame size, while the position bars range
// over the frame's own width and height, set in DEZodizuFileOpen.
constexpr int kViewWidth = 480;
constexpr int kViewHeight = 360;
// How long a press on the preview bar keeps the player paused after its seek before playback may
// resume (SeekFromBar).
constexpr int kSeekSettleMs = 500;
// Indexes into lists that FormShow and FillColorBox fill: the size box holds 7 to 70, so item 19
// is 7 + 19 = 26; the colour boxes start with kColors, so item 12 is Blue and item 2 is Green.
constexpr int kDefaultSizeItem = 19;       // "26"
constexpr int kDefaultFontColorItem = 12;  // blue
constexpr int kDefaultBackColorItem = 2;   // green
// Default of the transparency bar, whose range BuildLayout sets to 0..255.
constexpr int kDefaultOpacity = 125;
// Pen colour of the rectangle DrawCrop draws; the same value as the Green entry of kColors.
constexpr uint32_t kCropColor = 0x008000;

struct TNamedColor {
  const char* name;
  uint32_t rgb;
};
// The first twenty items of both colour boxes, in this order; the default indexes above count into
// it.
constexpr TNamedColor kColors[] = {
    {"Black", 0x000000},       {"Maroon", 0x800000},   {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},        {"Purple", 0x800080},   {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},      {"Red", 0xFF0000},      {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},        {"Fuchsia", 0xFF00FF},  {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xA6CAF0}, {"Cream", 0xFFFBF0}, {"Medium Gray", 0xA4A0A0},
};

// Colours are kept as 0xRRGGBB; both helpers drop every bit above the low 24, so alpha never takes
// part in a comparison.
QColor ColorOf(uint32_t rgb) {
  return QColor::fromRgb(rgb & 0xFFFFFF);
}
uint32_t RgbOf(const QColor& c) {
  return c.rgb() & 0xFFFFFF;
}

// Used for the time labels and for the start and end edits of the span.
QString SecondsText(int64_t seconds) {
  return QString::fromStdString(FormatSeconds(seconds));
}

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, int width) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setReadOnly(true);
  e->setFixedWidth(width);
  return e;
}

// Shared setup of every slider in the dialog: user-drawn ticks, a fixed height of 24 and a minimum
// width of 150.
TTrackBar2* Bar(QWidget* parent, const char* name) {
  auto* b = new TTrackBar2(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setMinimumWidth(150);
  b->setFixedHeight(24);
  b->SetTickStyle(TTickStyle::tiUserDrawn);
  return b;
}

// The small buttons stacked in up and down pairs beside the start and end edits.
QToolButton* ArrowButton(QWidget* parent, const char* name, Qt::ArrowType arrow) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setArrowType(arrow);
  b->setFixedSize(18, 11);
  return b;
}

// Converts to premultiplied ARGB32, the format picture layers are handed to the view in.
QImage Opaque(const QImage& image) {
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

// Callbacks are bound only when a player was given; without one FormShow opens nothing and the
// playback handlers return at once. OnPosition stays empty because the preview bar and time label
// follow the times of the frames the hook delivers.
TfrmWaterMark::TfrmWaterMark(std::unique_ptr<ICropPlayer> player, IniFile settings, QWidget* parent)
    : QDialog(parent), player_(std::move(player)), settings_(std::move(settings)) {
  setObjectName(QStringLiteral("frmWaterMark"));
  setWindowTitle(QStringLiteral("Water Mark"));
  setModal(true);
  model_ = new TWatermarkListModel(list_, this);
  BuildLayout();
  ConnectControls();
  if (player_) {
    player_->OnFileOpen = [this](int64_t d) { DEZodizuFileOpen(d); };
    player_->OnPosition = nullptr;
    player_->OnState = [this](TCropPlayState s) { DEZodizuState(s); };
    // Decoder thread: copy the picture and its time, and ask the main
    // thread once to show the newest one.
    player_->OnHook = [this](const TFrameBitmap& picture, int64_t pts) {
      // hookOn_ is off while DEZodizuFileOpen rebuilds the layers and from StopPlayer on; frames
      // arriving then are dropped.
      if (!hookOn_.load()) return;
      // slot_ holds the newest picture; a later frame replaces one that was not yet shown.
      slot_.Put(picture, pts);
      // showQueued_ lets at most one ShowNewestFrame wait in the queue: the first frame sets it
      // and queues, later frames only refill slot_ until ShowNewestFrame clears it.
      if (!showQueued_.exchange(true))
        QMetaObject::invokeMethod(this, &TfrmWaterMark::ShowNewestFrame, Qt::QueuedConnection);
    };
  }
  // btnAddImageClick checks AskPictureFile before calling it, so it can be replaced or emptied;
  // this default asks for one .bmp file and returns an empty string on cancel.
  AskPictureFile = [this] {
    return QFileDialog::getOpenFileName(this, QStringLiteral("Add Image"), QString(),
                                        QStringLiteral("Bitmap files (*.bmp)"));
  };
}

// When done has already run StopPlayer, player_ is empty and this call only turns the hook off.
TfrmWaterMark::~TfrmWaterMark() {
  StopPlayer();
}

void TfrmWaterMark::BuildLayout() {
  auto* title = new QLabel(QStringLiteral("Watermark"), this);
  title->setObjectName(QStringLiteral("lblTitle"));
  QFont tf = title->font();
  tf.setBold(true);
  tf.setPointSize(tf.pointSize() + 2);
  title->setFont(tf);
  btnClose = new QToolButton(this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  btnClose->setAutoRaise(true);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(title);
  titleRow->addStretch(1);
  titleRow->addWidget(btnClose);

  // The video with its layers, and playback under it.
  ImgView = new TWatermarkView(this);
  ImgView->setFixedSize(kViewWidth, kViewHeight);
  imgbtnPlay = StandardIconButton(this, "imgbtnPlay", QStringLiteral("Play"), QStyle::SP_MediaPlay);
  imgbtnpause = StandardIconButton(this, "imgbtnpause", QStringLiteral("Pause"), QStyle::SP_MediaPause);
  trcPreview = Bar(this, "trcPreview");
  trcPreview->SetThumbSize(13);
  lblTime = new QLabel(QStringLiteral("0:00:00"), this);
  lblTime->setObjectName(QStringLiteral("lblTime"));
  lblPTS = new QLabel(QStringLiteral("0:00:00"), this);
  lblPTS->setObjectName(QStringLiteral("lblPTS"));
  auto* playRow = new QHBoxLayout;
  playRow->addWidget(imgbtnPlay);
  playRow->addWidget(imgbtnpause);
  playRow->addWidget(trcPreview, 1);
  playRow->addWidget(lblTime);
  playRow->addWidget(new QLabel(QStringLiteral("/"), this));
  playRow->addWidget(lblPTS);
  auto* left = new QVBoxLayout;
  left->addWidget(ImgView);
  left->addLayout(playRow);
  left->addStretch(1);

  // The list and its commands.
  btnAddText = NamedButton(this, "btnAddText", QStringLiteral("Add Text"));
  btnAddImage = NamedButton(this, "btnAddImage", QStringLiteral("Add Image"));
  btnDelete = NamedButton(this, "btnDelete", QStringLiteral("Delete"));
  btnUp = NamedButton(this, "btnUp", QStringLiteral("Up"));
  btnDown = NamedButton(this, "btnDown", QStringLiteral("Down"));
  auto* commands = new QHBoxLayout;
  // With autoDefault off, none of these buttons becomes the dialog's default button when it takes
  // focus, so Enter does not press them.
  for (QPushButton* b : {btnAddText, btnAddImage, btnDelete, btnUp, btnDown}) {
    b->setAutoDefault(false);
    commands->addWidget(b);
  }
  lsbox = new QListView(this);
  lsbox->setObjectName(QStringLiteral("lsbox"));
  lsbox->setModel(model_);
  lsbox->setItemDelegate(new TWatermarkListDelegate(lsbox));
  lsbox->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lsbox->setSelectionMode(QAbstractItemView::SingleSelection);
  lsbox->setUniformItemSizes(true);
  // Room for five rows of the delegate's height plus four pixels.
  lsbox->setFixedHeight(TWatermarkListDelegate::kRowHeight * 5 + 4);

  // Position, opacity and span.
  auto* place = new QGroupBox(this);
  auto* placeGrid = new QGridLayout(place);
  trcTextHoriz = Bar(place, "trcTextHoriz");
  edtTextHoriz = ReadOnlyEdit(place, "edtTextHoriz", 48);
  trcTextVert = Bar(place, "trcTextVert");
  edtTextVert = ReadOnlyEdit(place, "edtTextVert", 48);
  trcTextTran = Bar(place, "trcTextTran");
  // Opacity runs 0..255; trcTextTranChange stores the bar value in the selected row.
  trcTextTran->SetMax(255);
  edtTextTran = ReadOnlyEdit(place, "edtTextTran", 48);
  placeGrid->addWidget(new QLabel(QStringLiteral("Horizontal Position:"), place), 0, 0);
  placeGrid->addWidget(trcTextHoriz, 0, 1);
  placeGrid->addWidget(edtTextHoriz, 0, 2);
  placeGrid->addWidget(new QLabel(QStringLiteral("Vertical Position:"), place), 1, 0);
  placeGrid->addWidget(trcTextVert, 1, 1);
  placeGrid->addWidget(edtTextVert, 1, 2);
  placeGrid->addWidget(new QLabel(QStringLiteral("Transparency:"), place), 2, 0);
  placeGrid->addWidget(trcTextTran, 2, 1);
  placeGrid->addWidget(edtTextTran, 2, 2);
  trcRange = Bar(place, "trcRange");
  // One bar with two thumbs holds the selected item's span: the lower thumb is the start second,
  // the upper one the end second.
  trcRange->SetSecondThumb(true);
  edtStart = ReadOnlyEdit(place, "edtStart", 64);
  edtEnd = ReadOnlyEdit(place, "edtEnd", 64);
  btnStartUp1 = ArrowButton(place, "btnStartUp1", Qt::UpArrow);
  btnStartUpStartDown = ArrowButton(place, "btnStartUpStartDown", Qt::DownArrow);
  btnStartUpEndUp = ArrowButton(place, "btnStartUpEndUp", Qt::UpArrow);
  btnStartUpEndDown = ArrowButton(place, "btnStartUpEndDown", Qt::DownArrow);
  auto arrows = [&](QToolButton* up, QToolButton* down) {
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(up);
    column->addWidget(down);
    return column;
  };
  auto* span = new QHBoxLayout;
  span->addWidget(new QLabel(QStringLiteral("Start time:"), place));
  span->addWidget(edtStart);
  span->addLayout(arrows(btnStartUp1, btnStartUpStartDown));
  span->addStretch(1);
  span->addWidget(new QLabel(QStringLiteral("End Time:"), place));
  span->addWidget(edtEnd);
  span->addLayout(arrows(btnStartUpEndUp, btnStartUpEndDown));
  placeGrid->addWidget(trcRange, 3, 0, 1, 3);
  placeGrid->addLayout(span, 4, 0, 1, 3);

  // The look of a text item.
  auto* back = new QGroupBox(QStringLiteral("Font background color"), this);
  rb1 = new QRadioButton(QStringLiteral("Background color"), back);
  rb1->setObjectName(QStringLiteral("rb1"));
  rb2 = new QRadioButton(QStringLiteral("Transparent"), back);
  rb2->setObjectName(QStringLiteral("rb2"));
  suiColorBoxbackground = new QComboBox(back);
  suiColorBoxbackground->setObjectName(QStringLiteral("suiColorBoxbackground"));
  auto* backGrid = new QGridLayout(back);
  backGrid->addWidget(rb1, 0, 0);
  backGrid->addWidget(suiColorBoxbackground, 0, 1);
  backGrid->addWidget(rb2, 1, 0);
  auto* font = new QGroupBox(this);
  suiColorBoxcmb = new QComboBox(font);
  suiColorBoxcmb->setObjectName(QStringLiteral("suiColorBoxcmb"));
  suiFontCmb = new QComboBox(font);
  suiFontCmb->setObjectName(QStringLiteral("suiFontCmb"));
  suiFontCmb->addItems(QFontDatabase::families());
  suiFontCmb->setMaximumWidth(190);
  suiFontSizeCmb = new QComboBox(font);
  suiFontSizeCmb->setObjectName(QStringLiteral("suiFontSizeCmb"));
  suiChkBold = new QCheckBox(QStringLiteral("Bold"), font);
  suiChkItalic = new QCheckBox(QStringLiteral("Italic"), font);
  suiChkUnderline = new QCheckBox(QStringLiteral("Underline"), font);
  suiChkStrikeOut = new QCheckBox(QStringLiteral("Strikeout"), font);
  suiChkBold->setObjectName(QStringLiteral("suiChkBold"));
  suiChkItalic->setObjectName(QStringLiteral("suiChkItalic"));
  suiChkUnderline->setObjectName(QStringLiteral("suiChkUnderline"));
  suiChkStrikeOut->setObjectName(QStringLiteral("suiChkStrikeOut"));
  // Both boxes get the same items in the same order, so one index means one colour in each.
  FillColorBox(suiColorBoxbackground);
  FillColorBox(suiColorBoxcmb);
  auto* fontGrid = new QGridLayout(font);
  fontGrid->addWidget(new QLabel(QStringLiteral("Font:"), font), 0, 0);
  fontGrid->addWidget(suiFontCmb, 0, 1, 1, 3);
  fontGrid->addWidget(new QLabel(QStringLiteral("Font Size:"), font), 1, 0);
  fontGrid->addWidget(suiFontSizeCmb, 1, 1);
  fontGrid->addWidget(new QLabel(QStringLiteral("Font Color:"), font), 1, 2);
  fontGrid->addWidget(suiColorBoxcmb, 1, 3);
  auto* styles = new QHBoxLayout;
  for (QCheckBox* c : {suiChkBold, suiChkItalic, suiChkUnderline, suiChkStrikeOut}) styles->addWidget(c);
  fontGrid->addLayout(styles, 2, 0, 1, 4);

  auto* right = new QVBoxLayout;
  right->addLayout(commands);
  right->addWidget(lsbox);
  right->addWidget(place);
  right->addWidget(back);
  right->addWidget(font);
  right->addStretch(1);

  btnHelp = NamedButton(this, "btnHelp", QStringLiteral("&Help"));
  btnOk = NamedButton(this, "btnOk", QStringLiteral("Ok"));
  btnCancel = NamedButton(this, "btnCancel", QStringLiteral("Cancel"));
  for (QPushButton* b : {btnHelp, btnOk, btnCancel}) b->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnHelp);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);

  auto* body = new QHBoxLayout;
  body->addLayout(left);
  body->addLayout(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(titleRow);
  layout->addLayout(body);
  layout->addLayout(buttons);
  // SetFixedSize makes the window take the layout's size and keeps the user from resizing it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Each item carries its QColor as item data; ColorOfBox and SelectColor read the colour from
// there, never from the name.
void TfrmWaterMark::FillColorBox(QComboBox* box) {
  auto add = [box](const QString& name, const QColor& color) {
    QPixmap swatch(14, 14);
    swatch.fill(color);
    // A one-pixel outline in the painter's default pen; the temporary painter ends on this line,
    // before the pixmap becomes an icon.
    QPainter(&swatch).drawRect(0, 0, 13, 13);
    box->addItem(QIcon(swatch), name, color);
  };
  // The fixed colours take indexes 0 to 19; the eight palette colours follow at 20 to 27.
  for (const TNamedColor& c : kColors) add(QString::fromLatin1(c.name), ColorOf(c.rgb));
  // The desktop's own colours after the fixed ones.
  const QPalette p = palette();
  for (auto [name, role] :
       {std::pair{"Window", QPalette::Window}, std::pair{"Window Text", QPalette::WindowText},
        std::pair{"Base", QPalette::Base}, std::pair{"Text", QPalette::Text},
        std::pair{"Button", QPalette::Button}, std::pair{"Button Text", QPalette::ButtonText},
        std::pair{"Highlight", QPalette::Highlight},
        std::pair{"Highlighted Text", QPalette::HighlightedText}})
    add(QString::fromLatin1(name), p.color(role));
}

// Selects the first item whose colour matches rgb in its low 24 bits. A colour not in the box is
// appended, named by QColor::name(), so 0x123456 becomes "#123456"; the next search finds that
// item, so a colour is added at most once.
void TfrmWaterMark::SelectColor(QComboBox* box, uint32_t rgb) {
  for (int i = 0; i < box->count(); ++i)
    if (RgbOf(box->itemData(i).value<QColor>()) == (rgb & 0xFFFFFF)) {
      box->setCurrentIndex(i);
      return;
    }
  QPixmap swatch(14, 14);
  swatch.fill(ColorOf(rgb));
  box->addItem(QIcon(swatch), QColor(ColorOf(rgb)).name(), ColorOf(rgb));
  box->setCurrentIndex(box->count() - 1);
}

// With no current item this returns 0, the same value as Black.
uint32_t TfrmWaterMark::ColorOfBox(const QComboBox* box) const {
  return box->currentIndex() < 0 ? 0 : RgbOf(box->currentData().value<QColor>());
}

// Qt::MatchFixedString matches regardless of case. An unknown nonempty family is appended and
// chosen; an unknown empty name leaves index -1, which clears the box.
void TfrmWaterMark::SelectFontName(const std::string& name) {
  const QString family = QString::fromStdString(name);
  int i = suiFontCmb->findText(family, Qt::MatchFixedString);
  if (i < 0 && !family.isEmpty()) {
    suiFontCmb->addItem(family);
    i = suiFontCmb->count() - 1;
  }
  suiFontCmb->setCurrentIndex(i);
}

// The size comes from the box's text; text that is not a number gives 0.
int TfrmWaterMark::FontSizeOfBox() const {
  bool ok = false;
  const int size = suiFontSizeCmb->currentText().toInt(&ok);
  return ok ? size : 0;
}

// Reads a text item's font from the controls alone, whatever row is selected.
TWmFont TfrmWaterMark::FontOfControls() const {
  TWmFont f;
  f.Name = suiFontCmb->currentText().toStdString();
  f.Size = FontSizeOfBox();
  f.Color = ColorOfBox(suiColorBoxcmb);
  f.Bold = suiChkBold->isChecked();
  f.Italic = suiChkItalic->isChecked();
  f.Underline = suiChkUnderline->isChecked();
  f.StrikeOut = suiChkStrikeOut->isChecked();
  return f;
}

// The combo boxes use activated, which fires on a user's choice and not on setCurrentIndex, so the
// values LoadControls sets do not reach their handlers.
void TfrmWaterMark::ConnectControls() {
  connect(btnAddText, &QPushButton::clicked, this, &TfrmWaterMark::btnAddTextClick);
  connect(btnAddImage, &QPushButton::clicked, this, &TfrmWaterMark::btnAddImageClick);
  connect(btnDelete, &QPushButton::clicked, this, &TfrmWaterMark::btnDeleteClick);
  connect(btnUp, &QPushButton::clicked, this, &TfrmWaterMark::btnUpClick);
  connect(btnDown, &QPushButton::clicked, this, &TfrmWaterMark::btnDownClick);
  connect(lsbox, &QListView::clicked, this, [this] { lsboxClick(); });
  connect(lsbox, &QListView::doubleClicked, this, [this] { lsboxDblClick(); });
  // Keyboard moves change the current row without a click; this routes them to lsboxClick.
  // loading_ and the row test keep SyncListSelection's own setCurrentIndex from coming back here.
  connect(lsbox->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
    if (!loading_ && i.isValid() && i.row() != list_.Selected()) lsboxClick();
  });
  connect(model_, &TWatermarkListModel::textEdited, this, &TfrmWaterMark::edt1Change);
  connect(trcTextHoriz, &TTrackBar2::changed, this, &TfrmWaterMark::trcTextHorizChange);
  connect(trcTextVert, &TTrackBar2::changed, this, &TfrmWaterMark::trcTextVertChange);
  connect(trcTextTran, &TTrackBar2::changed, this, &TfrmWaterMark::trcTextTranChange);
  connect(trcRange, &TTrackBar2::changed, this, &TfrmWaterMark::trcRangeChange);
  connect(btnStartUp1, &QToolButton::clicked, this, &TfrmWaterMark::btnStartUp1Click);
  connect(btnStartUpStartDown, &QToolButton::clicked, this, &TfrmWaterMark::btnStartUpStartDownClick);
  connect(btnStartUpEndUp, &QToolButton::clicked, this, &TfrmWaterMark::btnStartUpEndUpClick);
  connect(btnStartUpEndDown, &QToolButton::clicked, this, &TfrmWaterMark::btnStartUpEndDownClick);
  connect(rb1, &QRadioButton::clicked, this, &TfrmWaterMark::rb1Click);
  connect(rb2, &QRadioButton::clicked, this, &TfrmWaterMark::rb2Click);
  connect(suiColorBoxbackground, &QComboBox::activated, this, &TfrmWaterMark::suiColorBoxbackgroundChange);
  connect(suiColorBoxcmb, &QComboBox::activated, this, &TfrmWaterMark::suiColorBoxcmbChange);
  connect(suiFontCmb, &QComboBox::activated, this, &TfrmWaterMark::suiFontCmbChange);
  connect(suiFontSizeCmb, &QComboBox::activated, this, &TfrmWaterMark::suiFontSizeCmbChange);
  for (QCheckBox* c : {suiChkBold, suiChkItalic, suiChkUnderline, suiChkStrikeOut})
    connect(c, &QCheckBox::clicked, this, &TfrmWaterMark::suiChkStyleClick);
  // A press on a layer selects its row unless it already is selected; a row below 0 is ignored.
  connect(ImgView, &TWatermarkView::layerPressed, this, [this](uint64_t id) {
    const int row = list_.RowOf(id);
    if (row >= 0 && row != list_.Selected()) SelectRow(row);
  });
  connect(ImgView, &TWatermarkView::mouseDown, this, &TfrmWaterMark::ImgViewMouseDown);
  connect(ImgView, &TWatermarkView::layerDragged, this, &TfrmWaterMark::ImgViewMouseMove);
  connect(imgbtnPlay, &QToolButton::clicked, this, &TfrmWaterMark::imgbtnPlayClick);
  connect(imgbtnpause, &QToolButton::clicked, this, &TfrmWaterMark::imgbtnpauseClick);
  // Only the left button seeks: a press pauses and lets the picture settle, a drag seeks at once
  // (SeekFromBar).
  connect(trcPreview, &TTrackBar2::pressed, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint at) {
            if (button == Qt::LeftButton) SeekFromBar(at, true);
          });
  connect(trcPreview, &TTrackBar2::moved, this, [this](Qt::MouseButtons buttons, QPoint at) {
    if (buttons & Qt::LeftButton) SeekFromBar(at, false);
  });
  connect(btnOk, &QPushButton::clicked, this, &TfrmWaterMark::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmWaterMark::btnCancelClick);
  connect(btnClose, &QToolButton::clicked, this, &TfrmWaterMark::btnCloseClick);
  connect(btnHelp, &QPushButton::clicked, this, &TfrmWaterMark::btnHelpClick);
}

// Only records the job; nothing opens or shows until FormShow and DEZodizuFileOpen run, and
// stored_ is what Restore reads there.
void TfrmWaterMark::SetJob(const std::string& fileName, std::vector<TWmRec> items, const TCropMargins& crop) {
  fileName_ = fileName;
  stored_ = std::move(items);
  crop_ = crop;
}

// shown_ is set on the first show, so later showEvents queue nothing. Queuing FormShow lets the
// window paint before Open runs.
void TfrmWaterMark::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // Opening the file waits for the player; the window first appears.
  QMetaObject::invokeMethod(this, &TfrmWaterMark::FormShow, Qt::QueuedConnection);
}

// Resets the style controls to their defaults under loading_, then disables everything that needs
// an opened file; only a successful Open brings back OK, the list commands, pause and the preview
// bar. Play stays disabled here and is enabled by imgbtnpauseClick or the end of the file.
void TfrmWaterMark::FormShow() {
  loading_ = true;
  ImgView->SelectLayer(0);
  // Sizes 7 to 70, one item each, so item i is size 7 + i; an already filled box is kept as it is.
  if (suiFontSizeCmb->count() == 0)
    for (int size = 7; size <= 70; ++size) suiFontSizeCmb->addItem(QString::number(size));
  suiFontCmb->setCurrentIndex(suiFontCmb->count() > 0 ? 0 : -1);
  suiFontSizeCmb->setCurrentIndex(kDefaultSizeItem);
  suiColorBoxcmb->setCurrentIndex(kDefaultFontColorItem);
  suiColorBoxbackground->setCurrentIndex(kDefaultBackColorItem);
  trcTextTran->SetPositionL(kDefaultOpacity);
  edtTextTran->setText(QString::number(kDefaultOpacity));
  rb1->setChecked(true);
  loading_ = false;
  // Enables the per-item controls only when list_ has rows, loading the selected row into them.
  FormControlsEnabled(list_.Count() > 0);
  // Without a file nothing can be shown or stored.
  btnOk->setEnabled(false);
  imgbtnPlay->setEnabled(false);
  imgbtnpause->setEnabled(false);
  trcPreview->setEnabled(false);
  for (QPushButton* b : {btnAddText, btnAddImage, btnDelete, btnUp, btnDown}) b->setEnabled(false);
  // Each of these cases leaves opened_ false, so btnOkClick stores nothing and the add and
  // playback handlers return.
  if (!player_ || fileName_.empty() || !player_->Open(fileName_)) return;
  opened_ = true;
  btnOk->setEnabled(true);
  for (QPushButton* b : {btnAddText, btnAddImage, btnDelete, btnUp, btnDown}) b->setEnabled(true);
  imgbtnpause->setEnabled(true);
  trcPreview->setEnabled(true);
}

// Called with the file's duration in µs; a negative value is taken as 0.
void TfrmWaterMark::DEZodizuFileOpen(int64_t duration) {
  // Frames are dropped until the layers are rebuilt; hookOn_ goes on again below, before any
  // warning box.
  hookOn_.store(false);
  following_ = true;
  duration_ = std::max<int64_t>(duration, 0);
  // Without video the frame is 0 by 0, so both position bars get maximum 0.
  frameWidth_ = player_ && player_->HasVideo() ? player_->VideoWidth() : 0;
  frameHeight_ = player_ && player_->HasVideo() ? player_->VideoHeight() : 0;
  // spanMaximum_ is the top of the span bar and the limit passed to SetSelectedSpan;
  // positionMaximum is the top of the preview bar and the total time in lblPTS.
  const TPlaybackBars bars = PlaybackBarsFor(duration_);
  spanMaximum_ = bars.spanMaximum;
  lblPTS->setText(SecondsText(bars.positionMaximum));
  // The range starts full, lower thumb at 0 and upper at spanMaximum_, with loading_ keeping
  // trcRangeChange from writing it into a row.
  loading_ = true;
  trcRange->SetMax(spanMaximum_);
  trcRange->SetPositionL(0);
  trcRange->SetPositionU(spanMaximum_);
  trcPreview->SetMax(bars.positionMaximum);
  trcTextHoriz->SetMax(frameWidth_);
  trcTextVert->SetMax(frameHeight_);
  seeking_ = true;
  trcPreview->SetPositionL(0);
  seeking_ = false;
  loading_ = false;
  // Mute is on only when the setting reads exactly 1.
  if (player_)
    player_->SetMute(settings_.ReadInteger(settings::kSection, settings::kMute, settings::kDefaultMute) == 1);
  // An empty frame until the first picture, so layers have their place.
  QImage blank(std::max(frameWidth_, 1), std::max(frameHeight_, 1), QImage::Format_RGB888);
  // The blank frame is at least 1 by 1 even when the file has no video.
  blank.fill(Qt::black);
  ImgView->SetFrame(blank);

  // The stored items, in drawing order.
  std::vector<std::string> skipped;
  // For a picture item the callback reads the file and gives its width and height; a file that
  // cannot be read gives nullopt, and its name ends up in skipped.
  list_.Restore(
      stored_,
      [](const std::string& file) -> std::optional<std::pair<int, int>> {
        QString error;
        const QImage image = ReadWatermarkPicture(QString::fromStdString(file), error);
        if (image.isNull()) return std::nullopt;
        return std::pair{image.width(), image.height()};
      },
      &skipped);
  model_->Reset();
  // Each restored row gets its layer: pictures are read again from their files, text is rendered
  // at the row's stored TextWidth and TextHeight.
  for (const TWmItemRec& row : list_.Rows()) {
    if (row.Kind == wkImage) {
      QString error;
      ShowLayer(row, Opaque(ReadWatermarkPicture(QString::fromStdString(row.ImageFile), error)));
    } else {
      ShowLayer(row, TextLayerImage(row, row.TextWidth, row.TextHeight));
    }
  }
  RefreshOrder();
  // The last row starts selected and loaded into the controls.
  if (list_.Count() > 0) SelectRow(list_.Count() - 1);
  FormControlsEnabled(list_.Count() > 0);
  hookOn_.store(true);
  // Warnings come after the hook is on again, so playback goes on behind the message boxes; an
  // empty name gets no warning.
  for (const std::string& name : skipped)
    if (!name.empty())
      ShowMessageBox(this, {QStringLiteral("The picture \"%1\" cannot be read; it is left out.")
                                .arg(QString::fromStdString(name)),
                            QStringLiteral("Warning"), QMessageBox::Warning});
}

// The layer is at least 1 by 1; its background is the row's BackColor when HasBackColor is set and
// transparent otherwise.
QImage TfrmWaterMark::TextLayerImage(const TWmItemRec& row, int width, int height) const {
  QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(row.HasBackColor ? ColorOf(row.BackColor) : QColor(Qt::transparent));
  DrawWatermarkText(image, QString::fromStdString(row.Text), row.Font);
  return image;
}

void TfrmWaterMark::ShowLayer(const TWmItemRec& row, const QImage& image) {
  ImgView->SetLayer(row.Id, image, row.Layer, row.Opacity(), row.Visible);
}

// The view's order follows the rows of list_, first to last.
void TfrmWaterMark::RefreshOrder() {
  std::vector<uint64_t> ids;
  for (const TWmItemRec& r : list_.Rows()) ids.push_back(r.Id);
  ImgView->SetOrder(ids);
}

// Mirrors the selection of list_ into the list view. loading_ is raised for the call and then
// restored to its earlier value, so a call made while LoadControls or DEZodizuFileOpen hold it
// does not switch it off early.
void TfrmWaterMark::SyncListSelection() {
  const bool was = loading_;
  loading_ = true;
  if (list_.Selected() < 0)
    lsbox->selectionModel()->clearSelection();
  else
    lsbox->setCurrentIndex(model_->index(list_.Selected()));
  loading_ = was;
}

// Selects in list_ first, then in the list view, then loads the controls through lsboxClick.
void TfrmWaterMark::SelectRow(int row) {
  list_.Select(row);
  SyncListSelection();
  lsboxClick();
}

// Returns without an opened file. A new text item takes its font, opacity and background from the
// controls, so it matches what the user last set.
void TfrmWaterMark::btnAddTextClick() {
  if (!opened_) return;
  lsbox->closePersistentEditor(lsbox->currentIndex());
  // The span's top is the duration in whole seconds, truncated: 90 700 000 µs gives 90.
  TWmRec item = TWmRec::NewText(static_cast<int32_t>(duration_ / 1000000));
  item.Font = FontOfControls();
  item.TextOpacity = trcTextTran->PositionL();
  item.BackColor = ColorOfBox(suiColorBoxbackground);
  item.HasBackColor = rb1->isChecked();
  // The layer is sized to the measured text and centred on the middle of what the view shows.
  const QSize size = MeasureWatermarkText(QString::fromStdString(item.Text), item.Font);
  const QPointF centre = ImgView->VisibleCentre();
  TWmItemRec& row = list_.Add(item, CentredLayer(centre.x(), centre.y(), size.width(), size.height()));
  model_->Reset();
  ShowLayer(row, TextLayerImage(row, size.width(), size.height()));
  RefreshOrder();
  SyncListSelection();
  lsbox->setFocus();
  lsboxClick();
  // Opens the inline editor on the selected row so its text can be typed at once.
  lsboxDblClick();
  FormControlsEnabled(list_.Count() > 0);
}

// An empty file name, from a cancelled dialog or an empty AskPictureFile, adds nothing.
void TfrmWaterMark::btnAddImageClick() {
  if (!opened_) return;
  lsbox->closePersistentEditor(lsbox->currentIndex());
  const QString file = AskPictureFile ? AskPictureFile() : QString();
  if (!file.isEmpty()) AddPicture(file);
}

// Warns and returns false when the picture cannot be read, leaving list_ and the view unchanged.
// Otherwise the item takes its span top from the duration, like a text item, and its opacity from
// the transparency bar.
bool TfrmWaterMark::AddPicture(const QString& fileName) {
  QString error;
  const QImage picture = ReadWatermarkPicture(fileName, error);
  if (picture.isNull()) {
    ShowMessageBox(this, {QStringLiteral("The picture \"%1\" cannot be read: %2").arg(fileName, error),
                          QStringLiteral("Warning"), QMessageBox::Warning});
    return false;
  }
  const TWmRec item = TWmRec::NewImage(fileName.toStdString(), static_cast<int32_t>(duration_ / 1000000),
                                       trcTextTran->PositionL());
  const QPointF centre = ImgView->VisibleCentre();
  TWmItemRec& row = list_.Add(item, CentredLayer(centre.x(), centre.y(), picture.width(), picture.height()));
  model_->Reset();
  ShowLayer(row, Opaque(picture));
  RefreshOrder();
  SyncListSelection();
  lsboxClick();
  FormControlsEnabled(list_.Count() > 0);
  return true;
}

// Deselects in the view with id 0, as FormShow and done do, before the layer is removed. When
// list_ still has a selection afterwards, that row is loaded into the controls.
void TfrmWaterMark::btnDeleteClick() {
  lsbox->closePersistentEditor(lsbox->currentIndex());
  const TWmItemRec* row = list_.SelectedRow();
  if (row) {
    const uint64_t id = row->Id;
    ImgView->SelectLayer(0);
    ImgView->RemoveLayer(id);
    list_.DeleteSelected();
    model_->Reset();
    RefreshOrder();
    if (list_.Selected() >= 0) SelectRow(list_.Selected());
  }
  lsbox->setFocus();
  FormControlsEnabled(list_.Count() > 0);
}

// Up and Down change only the order: the view is reordered and the moved row stays current. When
// MoveSelectedUp returns false nothing else is done.
void TfrmWaterMark::btnUpClick() {
  lsbox->closePersistentEditor(lsbox->currentIndex());
  if (list_.MoveSelectedUp()) {
    model_->Reset();
    RefreshOrder();
    SyncListSelection();
  }
  lsbox->setFocus();
}

void TfrmWaterMark::btnDownClick() {
  lsbox->closePersistentEditor(lsbox->currentIndex());
  if (list_.MoveSelectedDown()) {
    model_->Reset();
    RefreshOrder();
    SyncListSelection();
  }
  lsbox->setFocus();
}

// Takes the list view's current row as the selection, then marks its layer and loads the row into
// the controls; with no selected row it does nothing.
void TfrmWaterMark::lsboxClick() {
  const QModelIndex current = lsbox->currentIndex();
  if (current.isValid() && current.row() != list_.Selected()) list_.Select(current.row());
  const TWmItemRec* row = list_.SelectedRow();
  if (!row) return;
  ImgView->SelectLayer(row->Id);
  LoadControls();
}

// Fills every control from a copy of the selected row under loading_, so the change handlers do
// not write the values back. Style controls are loaded only for text rows and are disabled for
// pictures; the background box is enabled only for a text row with a background.
void TfrmWaterMark::LoadControls() {
  const TWmItemRec* row = list_.SelectedRow();
  if (!row) return;
  const TWmItemRec r = *row;
  loading_ = true;
  SetPositionBars(r.Layer);
  trcTextTran->SetPositionL(r.Opacity());
  edtTextTran->setText(QString::number(r.Opacity()));
  SetSpanControls(r.StartSecond, r.EndSecond);
  trcTextHoriz->setEnabled(true);
  trcTextVert->setEnabled(true);
  const bool text = r.Kind == wkText;
  if (text) {
    SelectColor(suiColorBoxbackground, r.BackColor);
    SelectColor(suiColorBoxcmb, r.Font.Color);
    // A size outside the box's list (from elsewhere than this editor) joins it.
    int sizeItem = suiFontSizeCmb->findText(QString::number(r.Font.Size));
    if (sizeItem < 0 && r.Font.Size > 0) {
      suiFontSizeCmb->addItem(QString::number(r.Font.Size));
      sizeItem = suiFontSizeCmb->count() - 1;
    }
    suiFontSizeCmb->setCurrentIndex(sizeItem);
    SelectFontName(r.Font.Name);
    suiChkBold->setChecked(r.Font.Bold);
    suiChkItalic->setChecked(r.Font.Italic);
    suiChkUnderline->setChecked(r.Font.Underline);
    suiChkStrikeOut->setChecked(r.Font.StrikeOut);
    (r.HasBackColor ? rb1 : rb2)->setChecked(true);
  }
  suiColorBoxbackground->setEnabled(text && r.HasBackColor);
  for (QWidget* w :
       std::initializer_list<QWidget*>{rb1, rb2, suiColorBoxcmb, suiFontCmb, suiFontSizeCmb, suiChkBold,
                                       suiChkItalic, suiChkUnderline, suiChkStrikeOut})
    w->setEnabled(text);
  loading_ = false;
}

void TfrmWaterMark::SetPositionBars(const TLayerRect& layer) {
  const int left = static_cast<int>(RoundHalfEven(layer.left));
  const int top = static_cast<int>(RoundHalfEven(layer.top));
  const bool was = loading_;
  loading_ = true;
  trcTextHoriz->SetPositionL(left);
  trcTextVert->SetPositionL(top);
  edtTextHoriz->setText(QString::number(trcTextHoriz->PositionL()));
  edtTextVert->setText(QString::number(trcTextVert->PositionL()));
  loading_ = was;
}

// Upper thumb to the maximum, lower to start, then upper to end: at no step is the lower thumb
// placed above the upper one. The row then takes what the thumbs hold, checked against
// spanMaximum_ by SetSelectedSpan, and the edits show the same positions.
void TfrmWaterMark::SetSpanControls(int start, int end) {
  const bool was = loading_;
  loading_ = true;
  trcRange->SetPositionU(trcRange->Max());
  trcRange->SetPositionL(start);
  trcRange->SetPositionU(end);
  loading_ = was;
  list_.SetSelectedSpan(trcRange->PositionL(), trcRange->PositionU(), spanMaximum_);
  edtStart->setText(SecondsText(trcRange->PositionL()));
  edtEnd->setText(SecondsText(trcRange->PositionU()));
}

// A press on the view reloads the selected row, which layerPressed may just have changed.
void TfrmWaterMark::ImgViewMouseDown() {
  if (!list_.SelectedRow()) return;
  lsbox->setFocus();
  SyncListSelection();
  LoadControls();
}

// Only the selected row's layer moves. The view and bars are set from the place list_ kept, not
// from the dragged values.
void TfrmWaterMark::ImgViewMouseMove(uint64_t id, double left, double top) {
  if (list_.RowOf(id) != list_.Selected()) return;
  list_.MoveSelectedTo(left, top);
  ImgView->SetLayerPlace(id, list_.SelectedRow()->Layer);
  SetPositionBars(list_.SelectedRow()->Layer);
}

// The edit follows the bar even under loading_; only a user change moves the layer, and only when
// MoveSelectedLeft reports a change.
void TfrmWaterMark::trcTextHorizChange() {
  edtTextHoriz->setText(QString::number(trcTextHoriz->PositionL()));
  if (loading_ || !list_.SelectedRow()) return;
  lsbox->setFocus();
  if (list_.MoveSelectedLeft(trcTextHoriz->PositionL(), trcTextHoriz->Min(), trcTextHoriz->Max()))
    ImgView->SetLayerPlace(list_.SelectedRow()->Id, list_.SelectedRow()->Layer);
}

void TfrmWaterMark::trcTextVertChange() {
  edtTextVert->setText(QString::number(trcTextVert->PositionL()));
  if (loading_ || !list_.SelectedRow()) return;
  lsbox->setFocus();
  if (list_.MoveSelectedTop(trcTextVert->PositionL(), trcTextVert->Min(), trcTextVert->Max()))
    ImgView->SetLayerPlace(list_.SelectedRow()->Id, list_.SelectedRow()->Layer);
}

// The view gets the row's Opacity() back rather than the bar value.
void TfrmWaterMark::trcTextTranChange() {
  edtTextTran->setText(QString::number(trcTextTran->PositionL()));
  if (loading_ || !list_.SelectedRow()) return;
  list_.SetSelectedOpacity(trcTextTran->PositionL());
  ImgView->SetLayerOpacity(list_.SelectedRow()->Id, list_.SelectedRow()->Opacity());
}

// The edits show the span the row kept after SetSelectedSpan, not the raw thumbs.
void TfrmWaterMark::trcRangeChange() {
  if (loading_ || !list_.SelectedRow()) return;
  list_.SetSelectedSpan(trcRange->PositionL(), trcRange->PositionU(), spanMaximum_);
  edtStart->setText(SecondsText(list_.SelectedRow()->StartSecond));
  edtEnd->setText(SecondsText(list_.SelectedRow()->EndSecond));
}

// Each arrow steps one thumb by one second; the bar's own limits decide what happens at its ends.
void TfrmWaterMark::btnStartUp1Click() {
  trcRange->SetPositionL(trcRange->PositionL() + 1);
}
void TfrmWaterMark::btnStartUpStartDownClick() {
  trcRange->SetPositionL(trcRange->PositionL() - 1);
}
void TfrmWaterMark::btnStartUpEndUpClick() {
  trcRange->SetPositionU(trcRange->PositionU() + 1);
}
void TfrmWaterMark::btnStartUpEndDownClick() {
  trcRange->SetPositionU(trcRange->PositionU() - 1);
}

// Radio clicks set HasBackColor on text rows only; AddText then redraws with the new background.
void TfrmWaterMark::rb1Click() {
  suiColorBoxbackground->setEnabled(true);
  if (TWmItemRec* r = list_.SelectedRow(); r && r->Kind == wkText) r->HasBackColor = true;
  AddText();
}

void TfrmWaterMark::rb2Click() {
  suiColorBoxbackground->setEnabled(false);
  if (TWmItemRec* r = list_.SelectedRow(); r && r->Kind == wkText) r->HasBackColor = false;
  AddText();
}

void TfrmWaterMark::suiColorBoxbackgroundChange() {
  if (TWmItemRec* r = list_.SelectedRow(); r && r->Kind == wkText)
    r->BackColor = ColorOfBox(suiColorBoxbackground);
  AddText();
}

void TfrmWaterMark::suiColorBoxcmbChange() {
  if (TWmItemRec* r = list_.SelectedRow(); r && r->Kind == wkText) r->Font.Color = ColorOfBox(suiColorBoxcmb);
  AddText();
}

void TfrmWaterMark::suiFontCmbChange() {
  if (TWmItemRec* r = list_.SelectedRow(); r && r->Kind == wkText)
    r->Font.Name = suiFontCmb->currentText().toStdString();
  AddText();
}

// After the redraw, the horizontal bar's position is applied to the selected layer again through
// trcTextHorizChange.
void TfrmWaterMark::suiFontSizeCmbChange() {
  if (TWmItemRec* r = list_.SelectedRow(); r && r->Kind == wkText) r->Font.Size = FontSizeOfBox();
  AddText();
  trcTextHorizChange();
}

void TfrmWaterMark::suiChkStyleClick() {
  if (TWmItemRec* r = list_.SelectedRow(); r && r->Kind == wkText) {
    r->Font.Bold = suiChkBold->isChecked();
    r->Font.Italic = suiChkItalic->isChecked();
    r->Font.Underline = suiChkUnderline->isChecked();
    r->Font.StrikeOut = suiChkStrikeOut->isChecked();
  }
  AddText();
}

// Redraws the selected text row after a style change; picture rows and rows with empty text are
// left as they are. Font and BackColor are taken again from the controls, the layer is resized to
// the newly measured text, and the view keeps it selected.
void TfrmWaterMark::AddText() {
  TWmItemRec* r = list_.SelectedRow();
  if (!r || r->Kind != wkText || r->Text.empty()) return;
  // The font controls hold the row's look (they were loaded with it).
  r->Font = FontOfControls();
  r->BackColor = ColorOfBox(suiColorBoxbackground);
  const QSize size = MeasureWatermarkText(QString::fromStdString(r->Text), r->Font);
  r->Layer.width = size.width();
  r->Layer.height = size.height();
  r->Kind = wkText;
  ShowLayer(*r, TextLayerImage(*r, size.width(), size.height()));
  ImgView->SelectLayer(r->Id);
}

// Opens the inline editor on the selected text row and gives it focus; picture rows have no text
// to edit.
void TfrmWaterMark::lsboxDblClick() {
  const TWmItemRec* r = list_.SelectedRow();
  if (!r || r->Kind != wkText) return;
  const QModelIndex index = model_->index(list_.Selected());
  lsbox->setCurrentIndex(index);
  lsbox->edit(index);
  if (QWidget* editor = lsbox->indexWidget(index)) editor->setFocus();
}

// The row comes from the inline editor and need not be the selected one; it is selected first
// because AddText works on the selection.
void TfrmWaterMark::edt1Change(int row, const QString& text) {
  if (!list_.SetText(row, text.toStdString())) return;  // an empty text keeps the old layer
  model_->RowChanged(row);
  if (row != list_.Selected()) SelectRow(row);
  AddText();
}

// Enabling turns on the style controls for picture rows too, so LoadControls runs afterwards to
// disable them again by the row's kind.
void TfrmWaterMark::FormControlsEnabled(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{trcTextHoriz,
                                                    edtTextHoriz,
                                                    trcTextVert,
                                                    edtTextVert,
                                                    trcTextTran,
                                                    edtTextTran,
                                                    trcRange,
                                                    edtStart,
                                                    edtEnd,
                                                    btnStartUp1,
                                                    btnStartUpStartDown,
                                                    btnStartUpEndUp,
                                                    btnStartUpEndDown,
                                                    rb1,
                                                    rb2,
                                                    suiColorBoxbackground,
                                                    suiColorBoxcmb,
                                                    suiFontCmb,
                                                    suiFontSizeCmb,
                                                    suiChkBold,
                                                    suiChkItalic,
                                                    suiChkUnderline,
                                                    suiChkStrikeOut})
    w->setEnabled(on);
  if (on) LoadControls();
}

// Runs on the main thread for the frame the hook queued. showQueued_ is cleared before the frame
// is taken, so a frame arriving meanwhile queues another call.
void TfrmWaterMark::ShowNewestFrame() {
  showQueued_.store(false);
  int64_t pts = 0;
  if (!slot_.Take(frame_, &pts) || !frame_) return;
  // pts is in µs and the label shows seconds rounded half to even: 2 500 000 gives 2, 3 500 000
  // gives 4.
  lblTime->setText(SecondsText(RoundHalfEven(pts / 1e6)));
  // While a seek is under way the bar keeps the user's position instead of following frames.
  if (!seeking_) trcPreview->SetPositionL(PositionBarValue(pts, trcPreview->Max(), duration_));
  // Once the end of the file has cleared following_, the time and bar still update but the layers
  // and picture stay as they were.
  if (!following_) return;
  // Each id ShowAt returns for this time gets its row's Visible flag in the view.
  for (uint64_t id : list_.ShowAt(pts)) ImgView->SetLayerVisible(id, list_.Row(list_.RowOf(id)).Visible);
  // The crop is drawn on a copy, leaving frame_ as it was taken from slot_.
  QImage picture = WrapFrameBitmap(*frame_).copy();
  DrawCrop(picture);
  ImgView->SetFrame(picture);
  ++framesShown_;
}

// Nothing is drawn when all four margins are 0; otherwise a 2-pixel rectangle marks the kept area,
// so a 640 by 480 frame with every margin 10 gets corners (10, 10) and (630, 470).
void TfrmWaterMark::DrawCrop(QImage& frame) const {
  if (crop_.top == 0 && crop_.left == 0 && crop_.bottom == 0 && crop_.right == 0) return;
  QPainter p(&frame);
  p.setPen(QPen(ColorOf(kCropColor), 2));
  p.drawRect(QRect(QPoint(crop_.left, crop_.top),
                   QPoint(frame.width() - crop_.right, frame.height() - crop_.bottom)));
}

// Only the end of playback is handled: the player returns to 0 and pauses, Play is enabled, and
// pause and the preview bar are disabled.
void TfrmWaterMark::DEZodizuState(TCropPlayState state) {
  if (state != TCropPlayState::End) return;
  loading_ = true;
  trcPreview->SetPositionL(0);
  loading_ = false;
  if (player_) {
    player_->Seek(0);
    player_->Pause();
  }
  imgbtnPlay->setEnabled(true);
  imgbtnpause->setEnabled(false);
  trcPreview->setEnabled(false);
  // From here on the view keeps the last picture.
  following_ = false;
}

// Play and pause swap which of the two buttons is enabled; Play also enables the preview bar that
// the end of the file disabled.
void TfrmWaterMark::imgbtnPlayClick() {
  if (!player_ || !opened_) return;
  player_->Resume();
  imgbtnPlay->setEnabled(false);
  imgbtnpause->setEnabled(true);
  trcPreview->setEnabled(true);
}

void TfrmWaterMark::imgbtnpauseClick() {
  if (!player_ || !opened_) return;
  player_->Pause();
  imgbtnPlay->setEnabled(true);
  imgbtnpause->setEnabled(false);
}

// Maps the mouse x to a bar position and that position to a time. A drag seeks at once and clears
// seeking_; a press pauses and seeks, and after kSeekSettleMs resumes only if playback was
// running, then clears seeking_ so frames drive the bar again.
void TfrmWaterMark::SeekFromBar(QPoint at, bool press) {
  if (!player_ || !opened_) return;
  const int maximum = trcPreview->Max();
  const int position = PositionAtX(at.x(), trcPreview->width(), maximum);
  seeking_ = true;
  trcPreview->SetPositionL(position);
  if (!press) {
    player_->Seek(PositionTime(position, maximum, duration_));
    seeking_ = false;
    return;
  }
  // A press pauses, seeks and lets the picture settle before playing on.
  const bool wasPlaying = !player_->IsPaused();
  player_->Pause();
  player_->Seek(PositionTime(position, maximum, duration_));
  // The dialog is the timer's context, so the call is dropped if the dialog is destroyed first;
  // player_ is checked because done may have released it in the meantime.
  QTimer::singleShot(kSeekSettleMs, this, [this, wasPlaying] {
    if (player_ && wasPlaying) player_->Resume();
    seeking_ = false;
  });
}

// The list is stored only when a file opened; otherwise OK just accepts and hasResult_ is left as
// it was.
void TfrmWaterMark::btnOkClick() {
  if (opened_) {
    result_ = list_.Store();
    hasResult_ = true;
  }
  accept();
}

void TfrmWaterMark::btnCancelClick() {
  reject();
}

void TfrmWaterMark::btnCloseClick() {
  close();
}

// Help does nothing while helpAddress_ is empty.
void TfrmWaterMark::btnHelpClick() {
  if (!helpAddress_.empty()) OpenExternal(QUrl(QString::fromStdString(helpAddress_)));
}

// Turns the hook off first, so any frame delivered until Stop returns is dropped, then clears
// every callback before the player is destroyed. A second call only turns the hook off, as player_
// is already empty.
void TfrmWaterMark::StopPlayer() {
  hookOn_.store(false);
  if (!player_) return;
  // Returns when no hook call is in progress: nothing the hook uses is
  // freed before.
  player_->Stop();
  player_->OnFileOpen = nullptr;
  player_->OnPosition = nullptr;
  player_->OnState = nullptr;
  player_->OnHook = nullptr;
  player_.reset();
}

// OK, Cancel and both close paths end here, so the player stops before the base class ends the
// dialog; the view's selection is cleared with id 0.
void TfrmWaterMark::done(int result) {
  StopPlayer();
  ImgView->SelectLayer(0);
  QDialog::done(result);
}

}  // namespace qv::ui
