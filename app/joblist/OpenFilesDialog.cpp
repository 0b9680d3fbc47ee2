/*
 * Shows the add command's open dialog, or a replacement hook in its place, and builds the dialog's
 * name filters. The hook lives in a function-local static; while it is set, ChooseFilesToOpen
 * returns its answer and shows no dialog.
 */
#include "app/joblist/OpenFilesDialog.h"

#include <QFileDialog>

namespace qv::ui {
namespace {

// Built on first use; a single hook serves the whole program.
TOpenFilesHook& Hook() {
  static TOpenFilesHook hook;
  return hook;
}

// Example: {"MP4", "avi"} gives "*.mp4 *.avi *.MP4 *.AVI": every lower-case pattern first, then
// every upper-case one.
QString Patterns(const std::vector<std::string>& extensions) {
  QStringList lower, upper;
  for (const std::string& e : extensions) {
    const QString ext = QString::fromStdString(e).toLower();
    lower << QStringLiteral("*.") + ext;
    upper << QStringLiteral("*.") + ext.toUpper();
  }
  return (lower + upper).join(QLatin1Char(' '));
}

}  // namespace

void SetOpenFilesHook(TOpenFilesHook hook) {
  Hook() = std::move(hook);
}

QStringList AddDialogFilters(const std::vector<std::string>& mediaExtensions) {
  QStringList filters;
  // The QuickTime filter always comes first, so it is the one ChooseFilesToOpen selects.
  filters << QStringLiteral("%1 (%2)").arg(QLatin1String(kQuickTimeFilterName), Patterns({"mov", "qt"}));
  if (!mediaExtensions.empty())
    filters << QStringLiteral("%1 (%2)").arg(QLatin1String(kMediaFilterName), Patterns(mediaExtensions));
  filters << QStringLiteral("%1 (*)").arg(QLatin1String(kAllFilesFilterName));
  return filters;
}

QStringList ChooseFilesToOpen(QWidget* parent, const TOpenFilesRequest& request) {
  // With a hook set, the parent is not used and no dialog is built.
  if (Hook()) return Hook()(request);
  QFileDialog dialog(parent, request.caption, request.folder);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setNameFilters(request.filters);
  if (!request.filters.isEmpty()) dialog.selectNameFilter(request.filters.front());
  // Cancel or closing the dialog returns an empty list.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

}  // namespace qv::ui
