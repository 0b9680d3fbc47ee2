// The look of the program: one palette of colours and one style sheet that
// every window shares.
#pragma once

#include <QColor>
#include <QString>

class QApplication;

namespace qv::ui {

// Colours (0xAARRGGBB).
inline constexpr QRgb kSelectionFill = 0xFFB9CCEC;   // selected list rows
inline constexpr QRgb kSelectionFrame = 0xFF7AA0DA;  // frame of a selected row, focus
inline constexpr QRgb kRowBack = 0xFFF6F7F8;         // list rows, menu row
inline constexpr QRgb kEntryText = 0xFF000080;       // format entries (navy)
inline constexpr QRgb kAccent = 0xFF3D6DB5;          // title bar, default buttons
inline constexpr QRgb kAccentDark = 0xFF2C538F;
inline constexpr QRgb kWindowBack = 0xFFEDF1F6;
inline constexpr QRgb kPanelBorder = 0xFFC5D0DE;
inline constexpr QRgb kMutedText = 0xFF6B7686;
inline constexpr QRgb kPreviewBack = 0xFF1B2330;

// The style sheet of the whole application.
QString ApplicationStyleSheet();

// Fusion style, the palette, the font and the style sheet.
void ApplyApplicationLook(QApplication& app);

}  // namespace qv::ui
