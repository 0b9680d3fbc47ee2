// The application object and the handling of errors that escape an event
// handler: they are shown in a box and the program keeps running.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>

class QWidget;

namespace qv::ui {

class TApplication : public QApplication {
  Q_OBJECT
 public:
  // Also puts number formatting back to the C locale.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Delivers the event; an exception that escapes its handler goes to the
  // error handler instead of ending the program.
  bool notify(QObject* receiver, QEvent* event) override;

  // The main window installs the handler that shows the error; without one
  // the error is printed on stderr.
  using TErrorHandler = std::function<void(std::exception_ptr)>;
  static void SetErrorHandler(TErrorHandler handler);
  static void HandleError(std::exception_ptr error);
};

// The box of an unhandled error, with the application title as caption: a
// conversion engine error (FFmpegException) with a warning icon, any other
// error with an error icon; "." is added to a message that ends in a letter
// or digit.
void ShowUnhandledError(QWidget* parent, std::exception_ptr error);

}  // namespace qv::ui
