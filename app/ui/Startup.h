// Start-up of the windowed program.
#pragma once

#include <QString>
#include <QStringList>

namespace qv::ui {

struct TWindowOptions {
  // A window to open once the main window shows, for screenshots and manual
  // checks: "formats" (the open format list), "preferences", "folders" (the
  // folder chooser), "about", "settings" (the output settings), "progress"
  // (converts the files), "crop" (the crop dialog for the first file, with a
  // sample crop and brightness), "trim" (the trim dialog for the first file,
  // with a sample range) or "fileinfo=FILE" (the file information window
  // for FILE); empty for none.
  QString showOnStart;
};

// True for the names TWindowOptions::showOnStart accepts.
bool IsKnownStartWindow(const QString& name);

// The files among the program's arguments (the window system's own already
// taken out): every argument that is no option, and every one after "--",
// as an absolute path; "file:" addresses become local paths. The main
// window adds them to its list once it shows, as "Open with" expects.
QStringList FilesFromArguments(const QStringList& arguments);

// Runs the program with its windows: application title, main window, splash
// window, message loop. Returns the exit code of the message loop.
int RunWindows(int& argc, char** argv, const TWindowOptions& options);

}  // namespace qv::ui
