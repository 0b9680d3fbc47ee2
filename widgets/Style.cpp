/*
 * Defines the look of the whole application and applies it to the QApplication.
 * ApplicationStyleSheet returns one Qt style sheet. Most of its rules select widgets by object
 * name (ids set through setObjectName, such as titleBar or btnClose) or by a dynamic property.
 * ApplyApplicationLook installs the Fusion style, then a palette built from the colour constants,
 * then a font, and last that sheet.
 */
#include "widgets/Style.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace qv::ui {

// A #id rule only matches a widget whose objectName equals that id, so renaming a widget in code
// drops its look. More specific rules win, so #btnStart and #edtFormat override the plain
// QPushButton and QLineEdit rules. QToolButton[share="true"] matches only buttons whose dynamic
// property share is true. combobox-popup: 0 shows a combo's items as a plain list under the box,
// not in the style's own popup. A menu-indicator with no image and zero width hides the arrow of
// buttons that carry a menu.
QString ApplicationStyleSheet() {
  // Colours repeat the constants of Style.h; keep the two in step.
  return QStringLiteral(R"css(
QWidget#frmMain { background: #EDF1F6; }
QWidget#frmMainFrame { background: #EDF1F6; border: 1px solid #2C538F; }

/* Title bar of the borderless windows */
QWidget#titleBar {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4676BF, stop:1 #335F9F);
}
QLabel#lblTitle { color: white; font-weight: bold; font-size: 10pt; }
QToolButton#btnMinimize, QToolButton#btnClose {
  background: transparent; border: none; border-radius: 0; min-width: 40px; min-height: 32px;
}
QToolButton#btnMinimize:hover { background: rgba(255, 255, 255, 40); }
QToolButton#btnMinimize:pressed { background: rgba(255, 255, 255, 70); }
QToolButton#btnClose:hover { background: #D9453B; }
QToolButton#btnClose:pressed { background: #B53429; }

/* Menu row: drop-down buttons on the left, commands on the right */
QWidget#menuRow { background: #F6F7F8; border-bottom: 1px solid #D5DCE6; }
QWidget#menuRow QPushButton {
  background: transparent; border: 1px solid transparent; border-radius: 3px;
  padding: 3px 12px; color: #1F2B3A;
}
QWidget#menuRow QPushButton:hover { background: #E3EBF7; border-color: #B9CCEC; }
QWidget#menuRow QPushButton:pressed, QWidget#menuRow QPushButton:checked {
  background: #B9CCEC; border-color: #7AA0DA;
}
QWidget#menuRow QPushButton:disabled { color: #A3ABB7; }
QWidget#menuRow QPushButton::menu-indicator { image: none; width: 0px; }
QToolButton::menu-indicator { image: none; width: 0px; }

/* Tool row of image buttons */
QWidget#toolRow { background: #FFFFFF; border-bottom: 1px solid #D5DCE6; }
QWidget#toolRow QToolButton {
  background: transparent; border: 1px solid transparent; border-radius: 4px;
  padding: 3px 6px; color: #1F2B3A; min-width: 58px;
}
QWidget#toolRow QToolButton:hover { background: #EAF0FA; border-color: #B9CCEC; }
QWidget#toolRow QToolButton:pressed { background: #B9CCEC; border-color: #7AA0DA; }
QWidget#toolRow QToolButton:disabled { color: #A3ABB7; }
QFrame#toolSeparator { background: #D5DCE6; max-width: 1px; min-width: 1px; margin: 8px 4px; }

/* Work areas */
QFrame#jobListArea { background: #FFFFFF; border: 1px solid #C5D0DE; border-radius: 4px; }
QTreeView#lvFiles { border: none; border-radius: 3px; background: #FFFFFF; }
QHeaderView#lvFilesHeader { background: #F6F7F8; border: none; }
QHeaderView#lvFilesHeader::section {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 #EEF2F7);
  color: #33404F; border: none; border-right: 1px solid #D5DCE6; border-bottom: 1px solid #C5D0DE;
  padding: 4px 6px;
}
QWidget#jobAddProgress { background: #F6F7F8; border-top: 1px solid #D5DCE6; }
QWidget#jobAddProgress QLabel { color: #33404F; }
QWidget#jobAddProgress QToolButton {
  background: transparent; border: 1px solid #B0BDCE; border-radius: 3px; padding: 1px 8px; color: #1F2B3A;
}
QWidget#jobAddProgress QToolButton:hover { background: #EAF0FA; border-color: #7AA0DA; }
QProgressBar { background: #E1E6ED; border: none; border-radius: 4px; }
QProgressBar::chunk { background: #7AA0DA; border-radius: 4px; }
QFrame#previewArea { background: #1B2330; border: 1px solid #0F151E; border-radius: 4px; }
QFrame#previewScreen { background: #000000; border: none; }
QFrame#previewArea QLabel { color: #D5DCE6; }
QFrame#previewArea QToolButton { background: transparent; border: 1px solid transparent; border-radius: 4px; padding: 2px; }
QFrame#previewArea QToolButton:hover { background: rgba(255, 255, 255, 30); border-color: #4676BF; }
QFrame#previewArea QToolButton:pressed { background: rgba(255, 255, 255, 60); }
QLabel#fieldCaption { color: #33404F; font-weight: bold; }

/* Fields, buttons */
QLineEdit {
  background: #FFFFFF; border: 1px solid #B8C4D4; border-radius: 3px;
  padding: 2px 4px; selection-background-color: #B9CCEC; selection-color: #000000;
}
QLineEdit:read-only { background: #F9FAFC; color: #26323F; }
QLineEdit#edtFormat { background: #FFFFFF; padding: 0px; border-top-right-radius: 0; border-bottom-right-radius: 0; }
QLineEdit#edtFormat:hover { border-color: #7AA0DA; }
QToolButton#btnFormatArrow {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 #EEF2F7);
  border: 1px solid #B8C4D4; border-left: none;
  border-top-right-radius: 3px; border-bottom-right-radius: 3px;
}
QToolButton#btnFormatArrow:hover { background: #EAF0FA; border-color: #7AA0DA; }
QToolButton#btnFormatArrow:pressed { background: #B9CCEC; }

QPushButton {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 #EEF2F7);
  border: 1px solid #B0BDCE; border-radius: 4px; padding: 4px 14px; min-height: 18px; color: #1F2B3A;
}
QPushButton:hover { background: #EAF0FA; border-color: #7AA0DA; }
QPushButton:pressed { background: #B9CCEC; border-color: #7AA0DA; }
QPushButton:focus { border-color: #7AA0DA; }
QPushButton:disabled { color: #A3ABB7; background: #F3F5F8; border-color: #D2D9E3; }
QPushButton:default { border-color: #3D6DB5; }
QPushButton#btnStart {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4D7FCA, stop:1 #3D6DB5);
  border: 1px solid #2C538F; color: white; font-weight: bold; font-size: 11pt; padding: 6px 18px;
}
QPushButton#btnStart:hover { background: #4A7CC4; }
QPushButton#btnStart:pressed { background: #2C538F; }
QPushButton#btnStart:disabled {
  background: #C9D4E4; border-color: #B3C0D3; color: #F4F7FB;
}

/* Share buttons */
QToolButton[share="true"] { background: transparent; border: none; padding: 1px; }
QToolButton[share="true"]:hover { background: #DDE6F3; border-radius: 4px; }

/* The grouped format list */
QListWidget#formatList {
  background: #F6F7F8; border: 1px solid #7AA0DA; padding: 9px 0px; outline: none;
}

/* Menus */
QMenu { background: #FFFFFF; border: 1px solid #B8C4D4; padding: 4px 0px; }
QMenu::item { padding: 5px 28px 5px 22px; color: #1F2B3A; }
QMenu::item:selected { background: #B9CCEC; color: #000000; }
QMenu::item:disabled { color: #A3ABB7; }
QMenu::item:disabled:selected { background: #EEF1F5; }
QMenu::separator { height: 1px; background: #E1E6ED; margin: 4px 8px; }

/* Dialogs */
QDialog { background: #EDF1F6; }
QGroupBox {
  background: #FFFFFF; border: 1px solid #C5D0DE; border-radius: 5px;
  margin-top: 14px; padding: 12px 10px 8px 10px; font-weight: bold; color: #2C538F;
}
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0px 4px; }
QGroupBox QLabel, QGroupBox QCheckBox, QGroupBox QRadioButton { font-weight: normal; color: #1F2B3A; }
QLabel#noteLabel { color: #6B7686; font-weight: normal; }
QLineEdit:disabled { color: #A3ABB7; background: #F3F5F8; }
QSlider::groove:horizontal { height: 4px; background: #D5DCE6; border-radius: 2px; }
QSlider::sub-page:horizontal { background: #7AA0DA; border-radius: 2px; }
QSlider::handle:horizontal {
  background: #FFFFFF; border: 1px solid #3D6DB5; width: 14px; height: 14px;
  margin: -6px 0px; border-radius: 7px;
}
QSlider::sub-page:horizontal:disabled { background: #C9D1DC; }
QSlider::handle:horizontal:disabled { border-color: #B3BCC8; }
QTreeView {
  background: #FFFFFF; border: 1px solid #C5D0DE; border-radius: 3px;
  selection-background-color: #B9CCEC; selection-color: #000000; outline: none;
}
QTreeView::item { padding: 2px 0px; }
QTreeView::item:hover { background: #EAF0FA; }
QTreeView::item:selected { background: #B9CCEC; color: #000000; }
QLabel a { color: #2C538F; }

/* File information */
QFrame#fileInfoHeader { background: #FFFFFF; border: none; border-bottom: 1px solid #D5DCE6; }
QFrame#fileInfoHeader QLabel { color: #33404F; }
QLabel#lblSourceName, QLabel#lblFileLength { color: #000080; }
QDialog#frmFileInfo QLineEdit { background: #F9FAFC; padding: 1px 4px; border-radius: 3px; }
QDialog#frmFileInfo QLineEdit:hover { border-color: #B8C4D4; }

/* Drop-down boxes (the output settings): a plain list of white rows, the
   selected one filled and framed; the boxes themselves keep the style's look */
QComboBox { combobox-popup: 0; }
QComboBox:disabled { color: #A3ABB7; }
QComboBox QAbstractItemView {
  background: #FFFFFF; border: 1px solid #7AA0DA; outline: none; padding: 0px;
}
QComboBox QAbstractItemView::item { min-height: 20px; padding: 0px 4px; color: #000000; border: 1px solid transparent; }
QComboBox QAbstractItemView::item:selected { background: #B9CCEC; border: 1px solid #7AA0DA; color: #000000; }
QDialog#frmSettings QGroupBox { padding: 12px 8px 8px 8px; }
)css");
}

void ApplyApplicationLook(QApplication& app) {
  // QStyleFactory returns null for an unknown style name, and then the current style stays.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  // The palette starts from the active style's standard palette, so it has to be read after
  // setStyle. Only the roles set below are changed.
  QPalette pal = app.style()->standardPalette();
  // QColor(QRgb) takes red, green and blue from the constant and makes the colour opaque.
  pal.setColor(QPalette::Window, QColor(kWindowBack));
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::AlternateBase, QColor(kRowBack));
  // Highlight uses the sheet's selection fill, so rows painted from the palette and rows styled by
  // the sheet look the same.
  pal.setColor(QPalette::Highlight, QColor(kSelectionFill));
  pal.setColor(QPalette::HighlightedText, Qt::black);
  // The link colour is the dark accent, the same value the sheet gives to QLabel a.
  pal.setColor(QPalette::Link, QColor(kAccentDark));
  // Tool-tip colours are set through the palette because the sheet has no QToolTip rule.
  pal.setColor(QPalette::ToolTipBase, QColor(0xFFFFFFF2));
  pal.setColor(QPalette::ToolTipText, QColor(0xFF1F2B3A));
  // An application palette reaches every widget that does not set one of its own.
  app.setPalette(pal);
  QFont font = app.font();
  // setFamilies lists fallbacks in order of preference, ending with a generic name.
  font.setFamilies(
      {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  // The size is in points, so text keeps its physical size across screen densities. The title and
  // the Start button get their own pt sizes from the sheet.
  font.setPointSize(9);
  app.setFont(font);
  // The sheet is set last, and its rules override the palette and font for the widgets and
  // properties they match.
  app.setStyleSheet(ApplicationStyleSheet());
}

}  // namespace qv::ui
