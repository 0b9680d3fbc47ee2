#include "app/jobs/JobRecord.h"

bool TlvFilesRecord::NeedsCustomHook() const {
  if (Brightness != kNeutralBrightness || Contrast != kNeutralContrast || Saturation != kNeutralSaturation ||
      Exposure != kNeutralExposure)
    return true;
  // Only the first item decides, whatever its kind.
  if (WaterMarks.empty() || !WaterMarks.front()) return false;
  const TWmRec& first = *WaterMarks.front();
  return !first.Text.empty() || !first.ImageFile.empty();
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
