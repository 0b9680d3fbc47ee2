/*
 * Creates job records and converts between their crop, zoom, picture and processing fields and
 * qv::TCropValues, whose two copying functions mirror each other field by field. NeedsCustomHook
 * reports whether a record needs the custom hook.
 */
#include "app/jobs/JobRecord.h"

#include <algorithm>

bool TlvFilesRecord::NeedsCustomHook() const {
  // The four picture values are tested first, so watermarks are scanned only when all are neutral;
  // null watermark entries never count.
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
  // Truncates to whole seconds, so 2,999,999 microseconds gives 2; zero or negative durations give
  // 0.
  r.DurationSeconds = durationMicroseconds > 0 ? static_cast<int32_t>(durationMicroseconds / 1000000) : 0;
  r.ZoomMode = zoomMode;
  return r;
}

qv::TCropValues CropValuesOf(const TlvFilesRecord& r) {
  qv::TCropValues v;
  v.crop = qv::TCropMargins{r.CropTop, r.CropLeft, r.CropBottom, r.CropRight};
  v.viewCrop = qv::TCropMargins{r.ViewCropTop, r.ViewCropLeft, r.ViewCropBottom, r.ViewCropRight};
  v.zoomMode = r.ZoomMode;
  v.brightness = r.Brightness;
  v.contrast = r.Contrast;
  v.saturation = r.Saturation;
  v.exposure = r.Exposure;
  v.processText = r.ProcessText;
  v.processImage = r.ProcessImage;
  return v;
}

// Only these fields are written, so slot, file names, duration and watermarks keep their values,
// and storing what CropValuesOf returned leaves a record unchanged.
void StoreCropValues(const qv::TCropValues& v, TlvFilesRecord& r) {
  r.CropTop = v.crop.top;
  r.CropLeft = v.crop.left;
  r.CropBottom = v.crop.bottom;
  r.CropRight = v.crop.right;
  r.ViewCropTop = v.viewCrop.top;
  r.ViewCropLeft = v.viewCrop.left;
  r.ViewCropBottom = v.viewCrop.bottom;
  r.ViewCropRight = v.viewCrop.right;
  r.ZoomMode = v.zoomMode;
  r.Brightness = v.brightness;
  r.Contrast = v.contrast;
  r.Saturation = v.saturation;
  r.Exposure = v.exposure;
  r.ProcessText = v.processText;
  r.ProcessImage = v.processImage;
}
