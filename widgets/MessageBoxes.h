// Message boxes, the application title and the desktop's default handler.
// Each goes through one function so that tests can answer a box or catch an
// opened address without a window or a browser appearing.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <functional>

namespace qv::ui {

// The title of the application: the caption of the boxes that name no
// caption of their own.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

struct TMessageRequest {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// Shows a modal box and returns the button the user pressed.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const TMessageRequest& request);
// Yes/No question with a question icon; true for Yes.
bool AskYesNo(QWidget* parent, const QString& text, const QString& caption);

// A hook that answers every box in place of the user (nullptr restores the
// real boxes).
using TMessageHook = std::function<QMessageBox::StandardButton(const TMessageRequest&)>;
void SetMessageHook(TMessageHook hook);

// Opens a folder or a web address with the desktop's default handler (never
// through a shell command line). False when no handler took it.
bool OpenExternal(const QUrl& url);
bool OpenFolder(const QString& folder);
using TOpenHook = std::function<bool(const QUrl&)>;
void SetOpenHook(TOpenHook hook);

}  // namespace qv::ui
