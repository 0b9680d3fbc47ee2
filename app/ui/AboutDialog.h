// The About box: product name, version and a link to the product's web page.
#pragma once

#include <QDialog>

class TGlobalObject;

namespace qv::ui {

class TfrmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAbout(const TGlobalObject& global, QWidget* parent = nullptr);
};

}  // namespace qv::ui
