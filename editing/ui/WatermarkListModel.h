// The watermark editor's list: a model over the editor's rows and the
// delegate that draws them (an icon for text or picture, the caption cut
// with an ellipsis, the focused row in light blue) and edits a text row's
// caption in place.
#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include "editing/WatermarkList.h"

namespace qv::ui {

class TWatermarkListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  static constexpr int kKindRole = Qt::UserRole + 1;

  explicit TWatermarkListModel(TWatermarkList& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // An edit of a text row's caption is handed to textEdited; the editor
  // decides what it changes.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The rows changed in number or order (Reset) or in one caption.
  void Reset();
  void RowChanged(int row);

 signals:
  void textEdited(int row, const QString& text);

 private:
  TWatermarkList& list_;
};

class TWatermarkListDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 24;
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The in-place edit ("edt1"): 21 pixels from the list's left, 2 below the
  // row's top, 20 high, the list's width less 25; every keystroke commits.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

}  // namespace qv::ui
