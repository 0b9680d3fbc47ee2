// Snapshot pictures: a shown frame saved as BMP and JPEG files, at its own
// size and at the size of the panel that shows it, into the snapshot
// folder. The main window's preview and the progress window save through
// TSnapshotSaver; the files are overwritten every time.
#pragma once

#include <QImage>
#include <QSize>
#include <string>
#include <vector>

class TGlobalObject;

namespace qv::ui {

inline constexpr const char* kSnapshotFullBmp = "Snapshot_full.bmp";
inline constexpr const char* kSnapshotSmallBmp = "Snapshot_small.bmp";
inline constexpr const char* kSnapshotFullJpg = "Snapshot_full.jpg";
inline constexpr const char* kSnapshotSmallJpg = "Snapshot_small.jpg";

// What the settings ask for: snapFullSize, snapSmallSize, snapBmp, snapJpg
// (each on unless stored as something other than 1) and jpgCmp (30 when
// absent, kept within 1..100).
struct TSnapshotChoice {
  bool fullSize = true;
  bool smallSize = true;
  bool bmp = true;
  bool jpg = true;
  int jpgQuality = 30;
};
TSnapshotChoice ReadSnapshotChoice(const TGlobalObject& global);

struct TSnapshotResult {
  // The snapshot folder, ending in "/"; empty when there was no picture.
  std::string folder;
  // Paths of the files written, in the order full BMP, small BMP, full
  // JPEG, small JPEG; and of those that could not be written.
  std::vector<std::string> written;
  std::vector<std::string> failed;
};

// The main window's small picture: the frame stretched over the whole
// panel, proportions not kept.
QImage StretchToPanel(const QImage& frame, QSize panel);

class TSnapshotSaver {
 public:
  explicit TSnapshotSaver(const TGlobalObject& global) : global_(global) {}

  // Saves `full` and `small` as the settings ask. Nothing happens without a
  // full picture (width 0). The folder is SnapOutPutDir, created when
  // missing; when it cannot be created the user is told and the default
  // folder is stored and used. BMP files hold 24 bits per pixel; JPEG files
  // use the quality jpgCmp. A file is replaced only once its new content is
  // complete.
  TSnapshotResult Save(const QImage& full, const QImage& small) const;

 private:
  const TGlobalObject& global_;
};

}  // namespace qv::ui
