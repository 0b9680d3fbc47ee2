/*
 * Keeps the application title and two optional hooks in function-local statics. Message boxes and
 * external opens all go through these, and a set hook answers in place of QMessageBox or
 * QDesktopServices.
 */
#include "widgets/MessageBoxes.h"

#include <QDesktopServices>

namespace qv::ui {
namespace {

QString& Title() {
  static QString title;
  return title;
}
TMessageHook& MessageHook() {
  static TMessageHook hook;
  return hook;
}
TOpenHook& OpenHook() {
  static TOpenHook hook;
  return hook;
}

}  // namespace

void SetApplicationTitle(const QString& title) {
  Title() = title;
}
QString ApplicationTitle() {
  return Title();
}

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const TMessageRequest& request) {
  // The hook receives the request as given, before an empty caption is replaced by the title.
  if (MessageHook()) return MessageHook()(request);
  QMessageBox box(request.icon, request.caption.isEmpty() ? ApplicationTitle() : request.caption,
                  request.text, request.buttons, parent);
  // exec() returns the pressed button's value as an int.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) {
  return ShowMessageBox(parent, {text, caption, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No}) ==
         QMessageBox::Yes;
}

void SetMessageHook(TMessageHook hook) {
  MessageHook() = std::move(hook);
}

bool OpenExternal(const QUrl& url) {
  if (OpenHook()) return OpenHook()(url);
  return QDesktopServices::openUrl(url);
}

bool OpenFolder(const QString& folder) {
  // A local path becomes a file URL, so folders pass through the same open hook as web addresses.
  return OpenExternal(QUrl::fromLocalFile(folder));
}

void SetOpenHook(TOpenHook hook) {
  OpenHook() = std::move(hook);
}

}  // namespace qv::ui
