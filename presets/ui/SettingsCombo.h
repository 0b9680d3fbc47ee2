// A box of the output settings dialog: a pick list, or a list that also
// takes typed text through a key filter. The shown text is cut with an
// ellipsis; the drop-down shows every item.
#pragma once

#include <QComboBox>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "presets/SettingsForm.h"
#include "presets/SettingsInput.h"

namespace qv::ui {

class TSettingsCombo : public QComboBox {
  Q_OBJECT
 public:
  TSettingsCombo(bool editable, QWidget* parent = nullptr);

  // Decides every typed character and backspace from the text already in
  // the box; a discarded key beeps.
  using TKeyFilter = std::function<TKeyVerdict(std::string_view text, char32_t key)>;
  void SetKeyFilter(TKeyFilter filter) { filter_ = std::move(filter); }

  // Items, selection or typed text, and whether the box is enabled.
  void ShowState(const TBoxState& state);
  TBoxState State() const;
  // The item at index and its text; nothing for an index out of range.
  void SelectItem(int index);

 signals:
  // A key was discarded with the "Please enter numerical." verdict.
  void notNumerical();
  // Focus went to another control of the window (not to the box's own
  // drop-down or to another window).
  void left();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TKeyFilter filter_;
};

}  // namespace qv::ui
