#include "app/jobs/JobRecord.h"

#include <algorithm>

bool TlvFilesRecord::NeedsCustomHook() const {
  if (Brightness != kNeutralBrightness || Contrast != kNeutralContrast || Saturation != kNeutralSaturation ||
      Exposure != kNeutralExposure)
    return true;
  // Any item with a text or a picture file, whatever its kind or place.
  return std::any_of(WaterMarks.begin(), WaterMarks.end(),
                     [](const auto& item) { return item && (!item->Text.empty() || !item->ImageFile.empty()); });
}

TlvFilesRecord NewJobRecord(int32_t slot, const std::string& fileName, const std::string& outputFile,
                            int64_t durationMicroseconds, const std::string& zoomMode) {
  TlvFilesRecord r;
  r.Slot = slot;
  r.FileName = fileName;
  r.OutputFile = outputFile;
  r.DurationSeconds = durationMicroseconds > 0 ? static_cast<int32_t>(durationMicroseconds / 1000000) : 0;
  r.ZoomMode = zoomMode;
  return r;
}
