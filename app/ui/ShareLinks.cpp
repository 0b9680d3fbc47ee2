/*
 * Builds the share addresses from a fixed table of button hints and address patterns; ShareUrl
 * percent-encodes the web page and puts it in place of the pattern's %1.
 */
#include "app/ui/ShareLinks.h"

namespace qv::ui {

const std::vector<TShareLink>& ShareLinks() {
  // Built once, on the first call, and shared by every later call.
  static const std::vector<TShareLink> links = {
      {"Facebook", "https://www.facebook.com/sharer/sharer.php?u=%1"},
      {"Google", "https://www.google.com/bookmarks/mark?op=edit&bkmk=%1"},
      {"Twitter", "https://twitter.com/intent/tweet?url=%1"},
      {"Delicious", "https://del.icio.us/post?url=%1"},
      {"Digg", "https://digg.com/submit?url=%1"},
      {"Stumbleupon", "https://www.stumbleupon.com/submit?url=%1"},
      {"Reddit", "https://www.reddit.com/submit?url=%1"},
  };
  return links;
}

QUrl ShareUrl(const TShareLink& link, const QString& webPage) {
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(webPage));
  // StrictMode makes a malformed result an invalid QUrl rather than one that is silently adjusted.
  return QUrl(QString::fromLatin1(link.address).arg(encoded), QUrl::StrictMode);
}

}  // namespace qv::ui
