/*
 * Saves a shown frame as up to four files, full-size and panel-size pictures in BMP and JPEG, as
 * integer flags in the settings choose. ReadSnapshotChoice reads those flags and the JPEG quality;
 * Save resolves the folder and then writes each wanted, non-null picture through WritePicture,
 * sorting each path into written or failed. StretchToPanel makes the panel-size picture by scaling
 * without keeping proportions.
 */
#include "app/ui/Snapshot.h"

#include <QSaveFile>
#include <algorithm>

#include "app/core/Folders.h"
#include "app/core/GlobalObject.h"
#include "app/core/OutputFolders.h"
#include "settings/SettingsKeys.h"

namespace qv::ui {
namespace {

namespace keys = qv::settings;

bool WritePicture(const QImage& image, const std::string& path, const char* format, int quality) {
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  // Without transparency the BMP writer stores 24 bits per pixel.
  const QImage opaque = image.convertToFormat(QImage::Format_RGB888);
  if (!opaque.save(&file, format, quality)) {
    // Drops the partial output, so any old file at that path stays as it was.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace

TSnapshotChoice ReadSnapshotChoice(const TGlobalObject& global) {
  const qv::IniFile settings = global.Settings();
  // A flag is on only when the stored value is exactly 1; a missing key reads as kDefaultSnapFlag.
  auto flag = [&](const char* key) {
    return settings.ReadInteger(keys::kSection, key, keys::kDefaultSnapFlag) == 1;
  };
  TSnapshotChoice choice;
  choice.fullSize = flag(keys::kSnapFullSize);
  choice.smallSize = flag(keys::kSnapSmallSize);
  choice.bmp = flag(keys::kSnapBmp);
  choice.jpg = flag(keys::kSnapJpg);
  // E.g. a stored 0 becomes 1 and 150 becomes 100.
  choice.jpgQuality =
      std::clamp(settings.ReadInteger(keys::kSection, keys::kJpgCmp, keys::kDefaultJpgCmp), 1, 100);
  return choice;
}

QImage StretchToPanel(const QImage& frame, QSize panel) {
  if (frame.isNull() || panel.width() <= 0 || panel.height() <= 0) return {};
  return frame.scaled(panel, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TSnapshotResult TSnapshotSaver::Save(const QImage& full, const QImage& small) const {
  TSnapshotResult result;
  // Returning here leaves folder empty and both lists empty, so no folder is created.
  if (full.isNull() || full.width() <= 0) return result;
  result.folder = qv::WithTrailingSlash(qv::EnsureFolderSetting(global_, keys::kSnapOutPutDir));
  const TSnapshotChoice choice = ReadSnapshotChoice(global_);
  struct File {
    bool wanted;
    const QImage& image;
    const char* name;
    const char* format;
  };
  const File files[] = {
      {choice.fullSize && choice.bmp, full, kSnapshotFullBmp, "BMP"},
      {choice.smallSize && choice.bmp, small, kSnapshotSmallBmp, "BMP"},
      {choice.fullSize && choice.jpg, full, kSnapshotFullJpg, "JPG"},
      {choice.smallSize && choice.jpg, small, kSnapshotSmallJpg, "JPG"},
  };
  for (const File& file : files) {
    // A null small picture skips only the small files; the full ones are still written.
    if (!file.wanted || file.image.isNull()) continue;
    const std::string path = result.folder + file.name;
    (WritePicture(file.image, path, file.format, choice.jpgQuality) ? result.written : result.failed)
        .push_back(path);
  }
  return result;
}

}  // namespace qv::ui
