// Progress reports, the final statistics and the per-frame video statistics
// file ("vstats").
#include <cmath>

#include "engine/options/OptionText.h"
#include "engine/runtime/FFmpegException.h"
#include "engine/transcode/FFmpeg.h"

using namespace qv;

namespace {

// Gives decibels from a mean squared error already divided by the squared peak: 0.001 gives 30,
// and 0 gives infinity.
double Psnr(double error) {
  return -10.0 * std::log10(error);
}

}  // namespace

// Builds one status line. The first video output stream supplies frames, fps and PSNR, and any
// other video stream adds only its q. Size comes from the first output file and time from the
// smallest stream time. The line goes to OnProgress, or else to the log. When last is set, the
// byte totals are also logged.
void TCustomFFmpeg::ProgressReport(bool last, int inputIndex) {
  const TOptionState& s = State();
  int64_t totalSize = 0;
  if (!outputFiles_.empty() && outputFiles_[0]->context && outputFiles_[0]->context->pb) {
    AVIOContext* pb = outputFiles_[0]->context->pb;
    const int64_t position = ff::avio_seek(pb, 0, SEEK_CUR);
    const int64_t size = ff::avio_size(pb);
    // Takes the larger of the write position and the reported size, and never goes below 0,
    // because either can come back negative.
    totalSize = std::max<int64_t>({0, position, size});
  }

  std::string line;
  int frames = -1, fps = -1;
  float quality = -1.0f;
  bool firstVideo = true;
  const int64_t now = ff::av_gettime_relative();
  for (auto& p : outputStreams_) {
    const TOutputStream& ost = *p;
    if (ost.type != AVMEDIA_TYPE_VIDEO) continue;
    // lastQuality is in lambda units, and dividing by FF_QP2LAMBDA gives a quantizer figure.
    // Stream copies have no encoder quality and show -1.
    const float q = ost.streamCopy ? -1.0f : static_cast<float>(ost.lastQuality) / FF_QP2LAMBDA;
    if (!firstVideo) {
      line += FormatText("q=%2.1f ", q);
      continue;
    }
    firstVideo = false;
    // Nothing to tell until the first picture is written.
    if (ost.frameNumber < 1) return;
    frames = static_cast<int>(ost.frameNumber);
    const double elapsed = (now - runStart_) / 1e6;
    // Frames per second are rounded and computed only after more than one second: 250 frames after
    // 10 s gives 25.
    fps = elapsed > 1 ? static_cast<int>(frames / elapsed + 0.5) : 0;
    quality = q;
    line += FormatText("frame=%5d fps=%3d q=%3.1f ", frames, fps, q);
    if (last) line += "L";
    if (s.qpHistogram) {
      // The histogram counts reports, not frames, in bins of rounded q clamped to 0..51. Only bins
      // 0..31 are printed, each as the hex value of the rounded log2(count+1).
      const int qp = std::clamp(static_cast<int>(std::lround(q)), 0, 51);
      ++qpHistogram_[qp];
      for (int j = 0; j < 32; ++j)
        line += FormatText("%X", static_cast<int>(std::lround(std::log2(qpHistogram_[j] + 1))));
    }
    const AVCodecContext* enc = ost.encoder.get();
    if (enc && (enc->flags & AV_CODEC_FLAG_PSNR) && enc->width > 0 && enc->height > 0) {
      double total = 0, totalScale = 0;
      line += "PSNR=";
      for (int j = 0; j < 3; ++j) {
        // The final line uses the encoder's error sums over all frames, so its scale is multiplied
        // by the frame count. Other lines use the last packet's errors. Each chroma plane gets a
        // quarter of the luma area.
        double error = last ? static_cast<double>(enc->error[j]) : static_cast<double>(ost.lastErrors[j]);
        double scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
        if (last) scale *= static_cast<double>(frames);
        if (j) scale /= 4;
        total += error;
        totalScale += scale;
        line += FormatText("%c:%2.2f ", "YUV"[j], Psnr(error / scale));
      }
      line += FormatText("*:%2.2f ", Psnr(total / totalScale));
    }
  }

  // The output time: the smallest time any output stream has reached.
  double outputTime = 0;
  for (auto& p : outputStreams_) {
    const double t = p->endTime / 1e6;
    if (t > 0 && (outputTime == 0 || t < outputTime)) outputTime = t;
  }
  // The 0.01 s floor keeps the bit rate division finite before anything has been written.
  if (outputTime < 0.01) outputTime = 0.01;

  if (OnProgress || s.verbose > 0 || last) {
    const double bitRate = totalSize * 8.0 / outputTime / 1000.0;
    line +=
        FormatText("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", totalSize / 1024.0, outputTime, bitRate);
    if (counters_.framesDuplicated || counters_.framesDropped) {
      line += FormatText(" dup=%d drop=%d", counters_.framesDuplicated, counters_.framesDropped);
      // While dupDropNotice is set, the line is also logged once and the flag is cleared, so later
      // reports sent to the callback do not repeat it.
      if (counters_.dupDropNotice && s.verbose >= 0 && OnProgress) {
        counters_.dupDropNotice = false;
        Log(llVerbose, line);
      }
    }
    if (OnProgress) {
      TProgressInfo info;
      info.InputIndex = inputIndex;
      info.FrameNumber = frames;
      info.FramesPerSecond = fps;
      info.Quality = quality;
      info.BitRate = static_cast<float>(bitRate);
      info.OutputSize = totalSize;
      info.OutputTime = static_cast<int64_t>(outputTime * 1e6);
      info.TotalDuration = s.totalDuration;
      OnProgress(info);
    } else if (s.verbose >= 0) {
      Log(llVerbose, line);
    }
  }

  if (last && s.verbose >= 0) {
    // Muxing overhead is how far the output size exceeds the encoded payload plus headers, in
    // percent: 1100 kB against 1000 kB gives 10%.
    const double sum =
        static_cast<double>(counters_.videoBytes + counters_.audioBytes + counters_.globalHeaderBytes);
    Log(llVerbose,
        FormatText("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                   counters_.videoBytes / 1024.0, counters_.audioBytes / 1024.0,
                   counters_.globalHeaderBytes / 1024.0, sum > 0 ? 100.0 * (totalSize - sum) / sum : 0.0));
  }
}

// Appends one line per encoded video packet to the vstats file, opening the file on first use.
// PSNR covers luma only and uses the last packet's errors.
void TCustomFFmpeg::WriteVideoStats(const TOutputStream& ost, int frameSize) {
  const TOptionState& s = State();
  if (!vstatsFile_) {
    vstatsFile_.reset(std::fopen(s.vstatsFileName.c_str(), "w"));
    if (!vstatsFile_) throw FFmpegException("fopen fail: " + s.vstatsFileName);
  }
  const AVCodecContext* enc = ost.encoder.get();
  FILE* f = vstatsFile_.get();
  std::fprintf(f, "frame= %5d q= %2.1f ", static_cast<int>(ost.frameNumber),
               static_cast<double>(ost.lastQuality) / FF_QP2LAMBDA);
  if (enc->flags & AV_CODEC_FLAG_PSNR)
    std::fprintf(f, "PSNR= %6.2f ",
                 Psnr(static_cast<double>(ost.lastErrors[0]) / (enc->width * enc->height * 255.0 * 255.0)));
  std::fprintf(f, "f_size= %6d ", frameSize);
  double t = ost.endTime / 1e6;
  if (t < 0.01) t = 0.01;
  // The instant rate counts one packet as one encoder time-base tick: 5000 bytes at 1/25 gives
  // 1000 kbit/s. The average divides all video bytes so far by the stream's end time.
  const double frameRate = av_q2d(enc->time_base) > 0 ? frameSize * 8 / av_q2d(enc->time_base) / 1000.0 : 0;
  std::fprintf(f, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
               counters_.videoBytes / 1024.0, t, frameRate, counters_.videoBytes * 8 / t / 1000.0);
  std::fprintf(f, "type= %c\n",
               ff::av_get_picture_type_char(static_cast<AVPictureType>(ost.lastPictureType)));
}
