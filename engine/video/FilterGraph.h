// A video filter graph with one input and one output: a buffer source named
// "src", a chain of filters of our own, optionally the user's filter text, and
// a buffer sink named "out" that accepts only the pixel formats it is given.
// Pictures keep their timestamps (in the input time base) and sample aspect
// ratio on the way through.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/FFPtr.h"

namespace qv {

// What the graph's source is told about the pictures pushed into it.
struct TFilterInput {
  int width = 0, height = 0;
  AVPixelFormat format = AV_PIX_FMT_NONE;
  AVRational timeBase{1, AV_TIME_BASE};
  AVRational sampleAspect{0, 1};
  AVRational frameRate{0, 1};  // 0/1: unknown
};

// One filter of our own: its name and named arguments ("w=320:h=240").
struct TFilterStep {
  std::string filter;
  std::string args;
};

class TVideoFilterGraph {
 public:
  TVideoFilterGraph() = default;
  TVideoFilterGraph(const TVideoFilterGraph&) = delete;
  TVideoFilterGraph& operator=(const TVideoFilterGraph&) = delete;

  // Builds and configures the graph: src -> steps -> user text -> out. The
  // user text, when given, is parsed with "in" as its input and "out" as its
  // output. `scalerFlags` go to scalers the graph inserts by itself. Returns
  // 0, or a negative code with `error` saying what failed (the graph is then
  // empty).
  int Configure(const TFilterInput& input, const std::vector<TFilterStep>& steps, const std::string& userText,
                const std::vector<AVPixelFormat>& sinkFormats, int scalerFlags, std::string& error);
  void Clear();
  bool Configured() const { return graph_ != nullptr; }
  const TFilterInput& Input() const { return input_; }
  // Whether a picture can be pushed as it is (same size and format).
  bool Accepts(const AVFrame& picture) const;

  // Pushes a picture (the graph takes its own reference; the timestamp is in
  // the input time base), or the end of the input with null.
  int Push(const AVFrame* picture);
  // Takes the next picture the graph has ready into `picture` (which must be
  // empty): 1 when one came, 0 when the graph needs more input, AVERROR_EOF
  // after the end, or a negative error code.
  int Pull(AVFrame* picture);

  // The output's size, format and time base (after Configure).
  int OutputWidth() const;
  int OutputHeight() const;
  AVPixelFormat OutputFormat() const;
  AVRational OutputTimeBase() const;
  AVRational OutputSampleAspect() const;

 private:
  FilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;  // owned by the graph
  AVFilterContext* sink_ = nullptr;
  TFilterInput input_;
};

}  // namespace qv
