// The share buttons of the main window and the addresses they open. The
// addresses are configuration; the product's web page goes into each.
#pragma once

#include <QString>
#include <QUrl>
#include <vector>

namespace qv::ui {

struct TShareLink {
  const char* hint;     // the button's hint, e.g. "Facebook"
  const char* address;  // "%1" stands for the web page address (percent-encoded)
};

const std::vector<TShareLink>& ShareLinks();
QUrl ShareUrl(const TShareLink& link, const QString& webPage);

}  // namespace qv::ui
