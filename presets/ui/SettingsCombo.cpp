/*
 * Shows one box of the settings dialog from a TBoxState and reads it back. ShowState sets the
 * items, the enabled state and either the selection or the typed text. State rebuilds the
 * TBoxState and counts a typed text equal to the current item as a selection of that item. In
 * editable boxes, keys go through the key filter before the base class sees them. focusOutEvent
 * emits left() only when focus moves within the window, and the dialog checks the box's text then.
 */
#include "presets/ui/SettingsCombo.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace qv::ui {

TSettingsCombo::TSettingsCombo(bool editable, QWidget* parent) : QComboBox(parent) {
  setEditable(editable);
  if (editable) {
    // Return does not add the typed text as an item, so Items stay as ShowState set them.
    setInsertPolicy(QComboBox::NoInsert);
    // Typed text stays as typed: no completion from the items.
    setCompleter(nullptr);
  }
  // Rows drawn by the style sheet (selected row filled and framed).
  setItemDelegate(new QStyledItemDelegate(this));
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(4);
}

void TSettingsCombo::ShowState(const TBoxState& state) {
  clear();
  for (const std::string& item : state.Items) addItem(QString::fromStdString(item));
  // As many visible rows as items, so the drop-down lists every item without scrolling; an empty
  // list still gets 1.
  setMaxVisibleItems(std::max(1, count()));
  setEnabled(state.Enabled);
  if (state.Index >= 0) {
    SelectItem(state.Index);
  } else {
    // No selection. An editable box shows the stored text; a pick list shows nothing.
    setCurrentIndex(-1);
    if (isEditable()) setEditText(QString::fromStdString(state.Text));
  }
}

TBoxState TSettingsCombo::State() const {
  TBoxState state;
  for (int i = 0; i < count(); ++i) state.Items.push_back(itemText(i).toStdString());
  state.Enabled = isEnabled();
  if (isEditable()) {
    // A typed text that equals an item counts as that item.
    const int index = currentIndex();
    // Example: items "320x240" and "640x480", index 1 and text "640x480" give Select(1). A typed
    // "640x48" goes through SetText, which selects an item only if one equals the text.
    if (index >= 0 && itemText(index) == currentText())
      state.Select(index);
    else
      state.SetText(currentText().toStdString(), true);
  } else {
    state.Select(currentIndex());
  }
  return state;
}

void TSettingsCombo::SelectItem(int index) {
  // Out of range gives no selection and, in an editable box, no text, as TBoxState::Select does.
  if (index < 0 || index >= count()) {
    setCurrentIndex(-1);
    if (isEditable()) setEditText(QString());
    return;
  }
  setCurrentIndex(index);
  if (isEditable()) setEditText(itemText(index));
}

void TSettingsCombo::keyPressEvent(QKeyEvent* event) {
  if (isEditable() && filter_) {
    char32_t key = 0;
    const QString text = event->text();
    // Keys with Ctrl, Alt or Meta are commands and skip the filter. Non-printable keys other than
    // backspace leave key at 0 and skip it too.
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Backspace)
      key = kBackspaceKey;
    else if (!command && !text.isEmpty() && text.at(0).isPrint())
      key = text.toUcs4().value(0);
    if (key != 0) {
      const TKeyVerdict verdict = filter_(lineEdit()->text().toStdString(), key);
      if (verdict != TKeyVerdict::Pass) {
        // Accepting the event and returning means the base class never inserts the character.
        event->accept();
        QApplication::beep();
        if (verdict == TKeyVerdict::DiscardNotNumerical) emit notNumerical();
        return;
      }
    }
  }
  QComboBox::keyPressEvent(event);
}

void TSettingsCombo::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // Opening the box's own drop-down or switching to another window does not count as leaving, so
  // no check runs.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) emit left();
}

void TSettingsCombo::paintEvent(QPaintEvent*) {
  // As the base class draws it, with the text of a pick list cut to fit.
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  if (!isEditable()) {
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // Only pick lists are cut to fit, leaving 4 pixels of margin; an editable box draws its text
    // through its line edit.
    opt.currentText = fontMetrics().elidedText(opt.currentText, Qt::ElideRight, field.width() - 4);
  }
  painter.drawComplexControl(QStyle::CC_ComboBox, opt);
  painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

}  // namespace qv::ui
