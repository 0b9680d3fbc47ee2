// The job record of one row of the job list: the source, its destination,
// and everything the editing dialogs decide for that file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editing/CropGeometry.h"
#include "editing/WaterMarkItem.h"

inline constexpr int32_t kNeutralBrightness = 255;  // 0..512
inline constexpr int32_t kNeutralContrast = 0;      // -100..100
inline constexpr int32_t kNeutralSaturation = 255;  // 0..512
inline constexpr int32_t kNeutralExposure = 0;      // -255..512

struct TlvFilesRecord {
  int32_t Slot = 0;               // position in the add dialog's selection; nothing reads it
  std::string FileName;           // full path of the source
  std::string OutputFile;         // destination computed when the row was added
  int32_t DurationSeconds = 0;    // whole seconds, truncated
  int64_t TrimStart = 0;          // µs; 0: from the beginning
  int64_t TrimLength = 0;         // µs of the kept section; 0: no trim
  std::string ZoomMode = "lbox";  // "full", "lbox", "pan" or "center"; set again at Start
  // Crop in source pixels (even), and the same crop in the crop dialog's
  // preview pixels.
  int32_t CropTop = 0, CropLeft = 0, CropBottom = 0, CropRight = 0;
  int32_t ViewCropTop = 0, ViewCropLeft = 0, ViewCropBottom = 0, ViewCropRight = 0;
  std::vector<std::unique_ptr<TWmRec>> WaterMarks;  // in drawing order
  int32_t Brightness = kNeutralBrightness;
  int32_t Contrast = kNeutralContrast;
  int32_t Saturation = kNeutralSaturation;
  int32_t Exposure = kNeutralExposure;
  bool ProcessText = false;  // stored state of hidden crop-dialog options
  bool ProcessImage = false;

  // Whether any of the four source crops is above 0.
  bool HasCrop() const { return CropTop > 0 || CropLeft > 0 || CropBottom > 0 || CropRight > 0; }
  // Whether conversion must draw on the frames: a picture adjustment away
  // from neutral, or a watermark item with a text or a picture file.
  bool NeedsCustomHook() const;
};

// A record as the add command makes it: neutral edits and the given facts.
TlvFilesRecord NewJobRecord(int32_t slot, const std::string& fileName, const std::string& outputFile,
                            int64_t durationMicroseconds, const std::string& zoomMode);

// The values the crop dialog edits, and their way back into a record.
qv::TCropValues CropValuesOf(const TlvFilesRecord& record);
void StoreCropValues(const qv::TCropValues& values, TlvFilesRecord& record);
