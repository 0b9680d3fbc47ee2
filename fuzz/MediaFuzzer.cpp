// The probe and a short conversion over any file content (the seeds are
// small clips of several containers, see MakeMediaSeeds.cpp). The
// conversion is bounded: a few pictures and sound frames at a small size,
// one decoder thread, and a cap on the pictures' size that decoders accept.
#include <filesystem>

#include "engine/transcode/FFmpeg.h"
#include "fuzz/FuzzSupport.h"
#include "probe/AVProbe.h"

int LLVMFuzzerInitialize(int*, char***) {
  qv::fuzz::LoadConversionLibraries();
  return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source = qv::fuzz::WriteScratchFile("media.bin", data, size);
  {
    TAVProbe probe;
    if (probe.LoadFile(source)) {
      TFileStreamInfo file;
      (void)probe.GetFileStreamInfo(file);
      for (int32_t i = 0; i < probe.StreamCount(); ++i) {
        TVideoStreamInfo video;
        TAudioStreamInfo audio;
        if (probe.IsVideoStream(i)) (void)probe.GetVideoStreamInfo(i, video);
        if (probe.IsAudioStream(i)) (void)probe.GetAudioStreamInfo(i, audio);
      }
      QV_FUZZ_CHECK(!probe.FormatName().empty());
      (void)probe.FormatInfoText();
    }
  }

  const std::string output = qv::fuzz::ScratchFolder() + "/out.avi";
  {
    TFFmpeg task;
    TInputOptions in;
    in.ExtOptions = "threads=1\nmax_pixels=4000000";
    TOutputOptions out;
    out.FileFormat = "avi";
    out.VideoCodec = "mpeg4";
    out.AudioCodec = "mp2";
    out.FrameSize = "96x64";
    out.ExtOptions = "vframes=6\naframes=6\nthreads=1";
    if (task.OpenInputFile(source, &in) && task.AddOutputFile(output, &out)) {
      task.Run();
      QV_FUZZ_CHECK(task.Terminated());
    }
  }
  std::error_code error;
  std::filesystem::remove(output, error);
  return 0;
}
