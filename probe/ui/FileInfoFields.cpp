#include "probe/ui/FileInfoFields.h"

#include <filesystem>

#include "engine/component/ConvertEngine.h"
#include "probe/ui/FileInfoTexts.h"

namespace qv {
namespace {

std::string FileNameOnly(const std::string& fileName) {
  return std::filesystem::path(fileName).filename().string();
}

// The length that the total frame count is worked out from: the stream's
// own, else the container's.
int64_t VideoLength(const TVideoStreamInfo& video, const TFileStreamInfo& file) {
  return video.Duration > 0 ? video.Duration : file.Duration;
}

}  // namespace

TFileInfoFields ProbeFileInfo(TCustomConvertEngine& engine, const std::string& fileName) {
  TFileInfoFields fields;
  if (fileName.empty()) return fields;
  engine.ClearTasks();
  const int task = engine.AddTask(fileName);
  TAVProbe& own = engine.Probe();
  if (!own.LoadFile(fileName)) return fields;
  // Stream facts come from the task's input probe, as a conversion of the
  // file would see them; the own probe stands in when the task did not open.
  TAVProbe* streams = task >= 0 ? engine.InputProbe(task, 0) : nullptr;
  if (!streams) streams = &own;

  fields.sourceName = ShortenedFileName(FileNameOnly(fileName));
  TFileStreamInfo file;
  own.GetFileStreamInfo(file);
  fields.fileLength = DurationSecondsText(file.Duration);
  fields.format = own.FormatName();

  const int32_t videoIndex = own.FirstVideoStreamIndex();
  TVideoStreamInfo video;
  if (videoIndex >= 0 && own.IsVideoStream(videoIndex) && streams->GetVideoStreamInfo(videoIndex, video)) {
    fields.resolution = std::to_string(video.Width) + "x" + std::to_string(video.Height);
    fields.bitRate = std::to_string(video.BitRate);
    fields.frameRate = FrameRateText(video.FrameRate);
    if (const int64_t frames = TotalFrameCount(VideoLength(video, file), video.FrameRate); frames >= 0)
      fields.totalFrame = std::to_string(frames);
  }

  const int32_t audioIndex = own.FirstAudioStreamIndex();
  TAudioStreamInfo audio;
  if (audioIndex >= 0 && own.IsAudioStream(audioIndex) && streams->GetAudioStreamInfo(audioIndex, audio)) {
    fields.audioFormat = AudioFormatFromInfoText(own.FormatInfoText(), audioIndex);
    fields.audioBitRate = std::to_string(audio.BitRate);
    fields.sampleRate = std::to_string(audio.SampleRate);
    fields.channel = std::to_string(audio.Channels);
  }
  return fields;
}

}  // namespace qv
