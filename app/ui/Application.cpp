#include "app/ui/Application.h"

#include <clocale>
#include <cstdio>
#include <stdexcept>

#include "engine/runtime/FFmpegException.h"
#include "settings/TextUtil.h"
#include "widgets/MessageBoxes.h"

namespace qv::ui {
namespace {

TApplication::TErrorHandler& ErrorHandler() {
  static TApplication::TErrorHandler handler;
  return handler;
}

struct TErrorText {
  std::string message;
  bool engineError = false;
};

TErrorText Describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const FFmpegException& e) {
    return {e.what(), true};
  } catch (const std::exception& e) {
    return {e.what(), false};
  } catch (...) {
    return {"An unknown error occurred", false};
  }
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Qt has switched the process to the user's locale; the media libraries
  // and our own number texts expect C formatting of numbers.
  std::setlocale(LC_NUMERIC, "C");
}

TApplication::~TApplication() = default;

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleError(std::current_exception());
    return false;
  }
}

void TApplication::SetErrorHandler(TErrorHandler handler) {
  ErrorHandler() = std::move(handler);
}

void TApplication::HandleError(std::exception_ptr error) {
  if (ErrorHandler()) {
    try {
      ErrorHandler()(error);
      return;
    } catch (...) {
      // A failing handler must not take the program down; fall back to stderr.
    }
  }
  std::fprintf(stderr, "%s\n", Describe(error).message.c_str());
}

void ShowUnhandledError(QWidget* parent, std::exception_ptr error) {
  const TErrorText text = Describe(error);
  ShowMessageBox(parent, {QString::fromStdString(qv::ErrorBoxText(text.message)), ApplicationTitle(),
                          text.engineError ? QMessageBox::Warning : QMessageBox::Critical, QMessageBox::Ok});
}

}  // namespace qv::ui
