// The option builder over random settings: the input's first bytes choose
// the record's edits and the source's facts, the rest is the settings file.
// The shipped preset file gives the formats. Every format code is built;
// unusable settings may only end in TJobError.
#include "app/jobs/JobRecord.h"
#include "app/jobs/OptionBuilder.h"
#include "fuzz/FuzzSupport.h"
#include "presets/FormatCatalog.h"

namespace {

constexpr size_t kHeader = 8;

int Signed(uint8_t b, int scale) {
  return (static_cast<int>(b) - 128) * scale;
}

}  // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  static const char* const kZooms[] = {"full", "lbox", "pan", "center"};
  TlvFilesRecord record =
      NewJobRecord(0, "/media/in.mov", "", (data[0] % 8) * 1'000'000LL, kZooms[data[1] % 4]);
  if (data[2] & 1) {
    record.TrimStart = (data[2] >> 1) * 100'000LL;
    record.TrimLength = data[3] * 100'000LL;
  }
  if (data[2] & 2) {
    record.CropTop = data[4] % 64 * 2, record.CropLeft = data[5] % 64 * 2;
    record.CropBottom = data[3] % 64 * 2, record.CropRight = data[6] % 64 * 2;
  }
  TSourceFacts source;
  source.VideoStreamCount = data[7] % 3;
  source.Width = Signed(data[4], 8);
  source.Height = Signed(data[5], 6);
  source.VideoBitRate = Signed(data[6], 20000);
  source.AudioSampleRate = data[7] * 400 - 1;
  source.AudioBitRate = Signed(data[3], 2000);

  const TBuildEnvironment env{
      qv::IniFile(qv::fuzz::WriteScratchFile("settings.ini", data + kHeader, size - kHeader)),
      qv::IniFile(QV_PRESET_FILE), [&] { return (data[0] & 0x80) != 0; }};
  for (const int code : FormatCodes()) {
    TOutputOptions output = JobOutputOptions(record, "/media/out.mp4");
    TInputOptions input = JobInputOptions(record, "/media/in.mov");
    try {
      BuildOptions(record, code, output, source, input, env);
    } catch (const TJobError& e) {
      QV_FUZZ_CHECK(*e.what() != '\0');
    }
  }
  return 0;
}
