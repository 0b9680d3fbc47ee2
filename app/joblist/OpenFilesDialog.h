// The add command's open dialog, behind one function that tests replace.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace qv::ui {

struct TOpenFilesRequest {
  QString caption;
  QString folder;       // the folder it opens in
  QStringList filters;  // name filters in Qt's form; the first is selected
};

// Shows a resizable open dialog that takes several existing files and
// returns them in the order chosen; empty after Cancel.
QStringList ChooseFilesToOpen(QWidget* parent, const TOpenFilesRequest& request);

// A hook that answers in place of the dialog (nullptr restores the dialog).
using TOpenFilesHook = std::function<QStringList(const TOpenFilesRequest&)>;
void SetOpenFilesHook(TOpenFilesHook hook);

// The add dialog's filters: QuickTime files (their extensions in either
// letter case, since file names on this system are case-sensitive), all
// media files (the given extensions, likewise) and all files. The dialog
// shows their names without the pattern lists.
inline constexpr const char* kQuickTimeFilterName = "Quick Time files (*.mov,*.qt)";
inline constexpr const char* kMediaFilterName = "All media files";
inline constexpr const char* kAllFilesFilterName = "All files";
QStringList AddDialogFilters(const std::vector<std::string>& mediaExtensions);

}  // namespace qv::ui
