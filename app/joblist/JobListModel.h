// The rows of the main window's job list: one row per source file, with its
// check box, the texts of its columns and the job record it owns. A model
// only (no widgets); TJobListView shows it, TJobListDelegate draws its rows.
//
// The columns exist only while there are rows: they are inserted with the
// first row and removed with the last one (the view then shows its empty
// picture and no header).
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/jobs/BatchStart.h"
#include "app/jobs/JobRecord.h"
#include "app/jobs/JobSource.h"

namespace qv::ui {

enum TJobColumn : int { jcSource, jcLength, jcTrimmedLength, jcDestination, jcProgress, kJobColumnCount };

struct TJobColumnInfo {
  const char* caption;
  int width;  // pixels when the column is created
  Qt::Alignment alignment;
};
const std::array<TJobColumnInfo, kJobColumnCount>& JobColumns();

class TJobListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TJobListModel(QObject* parent = nullptr);
  ~TJobListModel() override;

  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Whether a row has exactly this caption (the source path; case matters).
  bool HasCaption(const std::string& caption) const;
  // Appends a checked row for the record (its caption is the record's
  // FileName): "Length" and "Trimmed Length" show DurationSeconds, the
  // destination the file name of OutputFile, "Progress" nothing. Returns
  // the new row, or -1 (nothing added) when the caption is already listed.
  int AppendRow(std::unique_ptr<TlvFilesRecord> record, TJobSource source);
  // Deletes a row and its record; the columns go with the last row.
  void RemoveRow(int row);
  // Deletes every row and record and the columns.
  void Clear();

  // The record attached to a row; null for an index outside the list.
  TlvFilesRecord* RecordOf(int row) const;
  const TJobSource* SourceOf(int row) const;
  QString Caption(int row) const;
  bool IsChecked(int row) const;
  void SetChecked(int row, bool checked);

  // Texts later steps write into a row.
  void SetTrimmedLength(int row, int seconds);
  // The "Progress" cell, with an optional tooltip (why a row failed).
  void SetProgress(int row, const QString& text, const QString& hint = {});
  QString Progress(int row) const;
  // The destination a conversion actually writes: the record's OutputFile
  // and the "Destination File" cell.
  void SetOutputFile(int row, const std::string& path);

  // The rows as Start takes them (TBatchStart::PrepareRows).
  std::vector<TJobRow> JobRows() const;
  // After PrepareRows: every queued row gets the destination Start chose.
  void ApplyStartResults(const std::vector<std::optional<TRowStart>>& results);
  // The destinations of every row.
  std::set<std::string> OutputFiles() const;

  // The estimated output size of a row's tooltip (bytes, -1 unknown).
  using TSizeEstimator = std::function<int64_t(const TJobSource&, const TlvFilesRecord&)>;
  void SetSizeEstimator(TSizeEstimator estimator) { estimator_ = std::move(estimator); }
  // The tooltip of a row: the source's facts, the destination, the
  // estimated output size.
  QString RowToolTip(int row) const;

  // QAbstractTableModel.
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct TRow {
    bool checked = true;
    QString length, trimmedLength, destination, progress, progressHint;
    std::unique_ptr<TlvFilesRecord> record;
    TJobSource source;
  };
  bool Valid(int row) const { return row >= 0 && row < RowCount(); }
  void CellChanged(int row, int column, int role = Qt::DisplayRole);

  std::vector<TRow> rows_;
  bool hasColumns_ = false;
  TSizeEstimator estimator_;
};

}  // namespace qv::ui
