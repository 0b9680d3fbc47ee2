// The grouped drop-down list of output formats: a read-only field with an
// arrow button, and above it a list of group rows (expandable with their
// glyph or a double click) and format entries. The rows and their rules come
// from TFormatList; this file draws them and turns the mouse into commands.
#pragma once

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <optional>
#include <string>

#include "presets/FormatCatalog.h"

class QToolButton;

namespace qv::ui {

inline constexpr int kFormatRowHeight = 20;
// Pressing within this many pixels of a group row's left edge toggles it.
inline constexpr int kGroupToggleWidth = 20;

// The list part. It only reports what the mouse and keys ask for; the
// field decides (TFormatField).
class TFormatListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TFormatListBox(QWidget* parent = nullptr);
  // Shows the rows of the list model (the current row is left unset).
  void SetRows(const TFormatList& model);
  bool IsGroupRow(int row) const;

 signals:
  // A left-button press or double click at x pixels from the row's left
  // edge; row is -1 below the last row.
  void rowPressed(int row, int x);
  void rowDoubleClicked(int row, int x);
  // Return, Enter or Space; Left on an expanded group, Right on a collapsed one.
  void rowActivated(int row);
  void closeRequested();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// The read-only field of the list: no text cursor, clicks only.
class TFormatEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TFormatEdit(QWidget* parent = nullptr);
 signals:
  void clicked();
  void doubleClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// Field, arrow button and the list, which floats over the field's window and
// ends at the field's top edge; without room above the field it drops below
// it, shortened to the window when it does not fit.
class TFormatField : public QWidget {
  Q_OBJECT
 public:
  explicit TFormatField(QWidget* parent = nullptr);
  ~TFormatField() override;

  // The settings file with FormatName, FormatCode and the group states.
  void SetSettingsFile(std::string path);
  // True (the main window): a picked format is stored at once. False (the
  // settings dialog): the pick is only remembered until the owner stores it.
  void SetStoreOnPick(bool store) { storeOnPick_ = store; }

  // BuildFormatList: rebuilds the rows from the catalogue and the group
  // states, hides the list, shows the stored FormatName in the field and
  // selects its row.
  void BuildFormatList();
  // SaveGroupStates: the groups' collapse states to the settings file.
  bool SaveGroupStates();

  // Field click (pointer moves to the selected row), arrow click and field
  // double click as the user makes them.
  void FieldClick();
  void ArrowClick();
  void FieldDoubleClick();
  void HideList();
  bool IsListVisible() const;
  // A press on a row: toggles a group (within the glyph area, or always when
  // byDoubleClick) or picks an entry.
  void PressRow(int row, int x, bool byDoubleClick = false);

  const TFormatList& Model() const { return model_; }
  TFormatListBox* ListBox() const { return list_; }
  QLineEdit* Field() const { return edit_; }
  QToolButton* ArrowButton() const { return arrow_; }
  // The last entry picked while the pick is not stored at once; nullopt
  // when none.
  std::optional<int> PendingCode() const { return pendingCode_; }

 signals:
  void formatSelected(int code, const QString& caption);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EnsureList();
  std::string CurrentFormatName() const;
  void ShowList(bool movePointer);
  void Refill(int currentRow);
  void PlaceList();
  void PlaceInitially();
  void SelectEntry(int row);

  std::string settingsFile_;
  bool storeOnPick_ = true;
  TFormatList model_;
  TFormatEdit* edit_;
  QToolButton* arrow_;
  QPointer<TFormatListBox> list_;
  QElapsedTimer pickedAt_;
  std::optional<int> pendingCode_;
  std::string pendingName_;
};

}  // namespace qv::ui
