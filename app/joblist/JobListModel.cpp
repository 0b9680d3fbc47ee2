/*
 * Holds the job list's rows in a vector of TRow, each owning its record and source, and exposes
 * them to Qt views as a flat table. The length and destination texts are computed when a row is
 * appended or changed and stored in the row, so data() only picks them out. Each setter writes the
 * row and then announces the one changed cell through CellChanged. hasColumns_ records whether the
 * five columns currently exist, and columnCount reports from it.
 */
#include "app/joblist/JobListModel.h"

#include <filesystem>

namespace qv::ui {

const std::array<TJobColumnInfo, kJobColumnCount>& JobColumns() {
  // The static array is built on first use; its order must match TJobColumn, since data and
  // headerData index it by column number.
  static const std::array<TJobColumnInfo, kJobColumnCount> columns = {{
      {"Source", 140, Qt::AlignLeft | Qt::AlignVCenter},
      {"Length", 65, Qt::AlignRight | Qt::AlignVCenter},
      {"Trimmed Length", 90, Qt::AlignRight | Qt::AlignVCenter},
      {"Destination File", 120, Qt::AlignLeft | Qt::AlignVCenter},
      {"Progress", 60, Qt::AlignCenter},
  }};
  return columns;
}

TJobListModel::TJobListModel(QObject* parent) : QAbstractTableModel(parent) {}
TJobListModel::~TJobListModel() = default;

bool TJobListModel::HasCaption(const std::string& caption) const {
  // A linear scan with exact string comparison, so each append checks every existing row.
  for (const TRow& r : rows_)
    if (r.record->FileName == caption) return true;
  return false;
}

int TJobListModel::AppendRow(std::unique_ptr<TlvFilesRecord> record, TJobSource source) {
  // A null record or a duplicate caption adds nothing, and no columns are inserted for it.
  if (!record || HasCaption(record->FileName)) return -1;
  // Columns are inserted before the row, and hasColumns_ flips between the begin and end calls, so
  // views see columnCount go from 0 to 5 before the first row arrives.
  if (!hasColumns_) {
    beginInsertColumns({}, 0, kJobColumnCount - 1);
    hasColumns_ = true;
    endInsertColumns();
  }
  TRow r;
  // Both length cells start from the same duration: a 95-second record shows "95" in each until
  // SetTrimmedLength changes the second.
  r.length = r.trimmedLength = QString::number(record->DurationSeconds);
  // Only the last path component is shown: "/out/clip.mp4" shows "clip.mp4".
  r.destination = QString::fromStdString(std::filesystem::path(record->OutputFile).filename().string());
  r.record = std::move(record);
  r.source = std::move(source);
  const int row = RowCount();
  beginInsertRows({}, row, row);
  rows_.push_back(std::move(r));
  endInsertRows();
  return row;
}

void TJobListModel::RemoveRow(int row) {
  if (!Valid(row)) return;
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
  // The columns go only after the last row is gone, announced in their own begin/end pair.
  if (rows_.empty() && hasColumns_) {
    beginRemoveColumns({}, 0, kJobColumnCount - 1);
    hasColumns_ = false;
    endRemoveColumns();
  }
}

void TJobListModel::Clear() {
  beginResetModel();
  rows_.clear();
  // A reset covers rows and columns at once, so no separate column removal is announced.
  hasColumns_ = false;
  endResetModel();
}

TlvFilesRecord* TJobListModel::RecordOf(int row) const {
  return Valid(row) ? rows_[static_cast<size_t>(row)].record.get() : nullptr;
}

const TJobSource* TJobListModel::SourceOf(int row) const {
  return Valid(row) ? &rows_[static_cast<size_t>(row)].source : nullptr;
}

QString TJobListModel::Caption(int row) const {
  return Valid(row) ? QString::fromStdString(rows_[static_cast<size_t>(row)].record->FileName) : QString();
}

bool TJobListModel::IsChecked(int row) const {
  return Valid(row) && rows_[static_cast<size_t>(row)].checked;
}

void TJobListModel::SetChecked(int row, bool checked) {
  // Setting the state a row already has emits nothing.
  if (!Valid(row) || rows_[static_cast<size_t>(row)].checked == checked) return;
  rows_[static_cast<size_t>(row)].checked = checked;
  CellChanged(row, jcSource, Qt::CheckStateRole);
}

void TJobListModel::SetTrimmedLength(int row, int seconds) {
  if (!Valid(row)) return;
  rows_[static_cast<size_t>(row)].trimmedLength = QString::number(seconds);
  CellChanged(row, jcTrimmedLength);
}

void TJobListModel::SetProgress(int row, const QString& text, const QString& hint) {
  if (!Valid(row)) return;
  TRow& r = rows_[static_cast<size_t>(row)];
  r.progress = text;
  r.progressHint = hint;
  CellChanged(row, jcProgress);
}

QString TJobListModel::Progress(int row) const {
  return Valid(row) ? rows_[static_cast<size_t>(row)].progress : QString();
}

void TJobListModel::SetOutputFile(int row, const std::string& path) {
  if (!Valid(row)) return;
  TRow& r = rows_[static_cast<size_t>(row)];
  // The record changes too, so OutputFiles and the tooltip see the new destination.
  r.record->OutputFile = path;
  r.destination = QString::fromStdString(std::filesystem::path(path).filename().string());
  CellChanged(row, jcDestination);
}

std::vector<TJobRow> TJobListModel::JobRows() const {
  std::vector<TJobRow> rows;
  rows.reserve(rows_.size());
  for (const TRow& r : rows_) rows.push_back(TJobRow{r.record->FileName, r.checked, r.record.get()});
  return rows;
}

void TJobListModel::ApplyStartResults(const std::vector<std::optional<TRowStart>>& results) {
  // Results pair with rows by index, and entries beyond either vector's end are ignored; a missing
  // result or a negative Task leaves that row's destination unchanged.
  for (size_t i = 0; i < results.size() && i < rows_.size(); ++i)
    if (results[i] && results[i]->Task >= 0) SetOutputFile(static_cast<int>(i), results[i]->OutputFile);
}

std::set<std::string> TJobListModel::OutputFiles() const {
  std::set<std::string> names;
  // Rows that share a destination give one entry.
  for (const TRow& r : rows_) names.insert(r.record->OutputFile);
  return names;
}

QString TJobListModel::RowToolTip(int row) const {
  if (!Valid(row)) return {};
  const TRow& r = rows_[static_cast<size_t>(row)];
  // Without an estimator the tooltip lines get -1, the unknown size.
  const int64_t estimate = estimator_ ? estimator_(r.source, *r.record) : -1;
  QStringList lines;
  for (const std::string& line : JobToolTipLines(r.source, r.record->OutputFile, estimate))
    lines << QString::fromStdString(line);
  return lines.join(QLatin1Char('\n'));
}

int TJobListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount();
}

int TJobListModel::columnCount(const QModelIndex& parent) const {
  // The count follows hasColumns_ rather than rows_, so it changes only inside the begin/end
  // column calls.
  return parent.isValid() || !hasColumns_ ? 0 : kJobColumnCount;
}

QVariant TJobListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !Valid(index.row())) return {};
  const TRow& r = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case jcSource:
          return QString::fromStdString(r.record->FileName);
        case jcLength:
          return r.length;
        case jcTrimmedLength:
          return r.trimmedLength;
        case jcDestination:
          return r.destination;
        case jcProgress:
          return r.progress;
        default:
          return {};
      }
    case Qt::CheckStateRole:
      // Only column 0 reports a check state; the empty value elsewhere is what keeps the delegate
      // from drawing a box there.
      if (index.column() == jcSource) return r.checked ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() >= 0 && index.column() < kJobColumnCount)
        return QVariant::fromValue(JobColumns()[static_cast<size_t>(index.column())].alignment);
      return {};
    case Qt::ToolTipRole:
      // The progress cell's hint replaces the row tooltip only when one is set; every other cell
      // shows the row tooltip.
      if (index.column() == jcProgress && !r.progressHint.isEmpty()) return r.progressHint;
      return RowToolTip(index.row());
    default:
      return {};
  }
}

bool TJobListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only check-state changes on column 0 are accepted; any value other than Checked unchecks the
  // row, and true is returned even when the state did not change.
  if (!index.isValid() || index.column() != jcSource || role != Qt::CheckStateRole) return false;
  SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
  return true;
}

QVariant TJobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kJobColumnCount) return {};
  const TJobColumnInfo& c = JobColumns()[static_cast<size_t>(section)];
  if (role == Qt::DisplayRole) return QString::fromLatin1(c.caption);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(c.alignment);
  return {};
}

Qt::ItemFlags TJobListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (index.column() == jcSource) f |= Qt::ItemIsUserCheckable;
  return f;
}

void TJobListModel::CellChanged(int row, int column, int role) {
  const QModelIndex i = index(row, column);
  // Only the given role is named, so views refresh just that part of the one cell.
  emit dataChanged(i, i, {role});
}

}  // namespace qv::ui
