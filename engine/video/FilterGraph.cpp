/*
 * Builds a video filter graph with one input and one output, and moves pictures through it.
 * Configure makes a "buffer" source from the input description and a "buffersink" limited to the
 * given pixel formats. It links the caller's steps in order, then either parses the user text
 * between the last step and the sink or links the last step straight to the sink. Only once the
 * whole graph configures does it keep the graph, source and sink. Push and Pull go through the
 * kept source and sink. Accepts compares a picture with the input Configure last recorded, and the
 * Output getters fall back to defaults when no sink is kept.
 */
#include "engine/video/FilterGraph.h"

#include "engine/options/OptionText.h"
#include "engine/runtime/TextFunctions.h"

namespace qv {
namespace {

// Creates a filter of the graph by name; `error` says what failed.
int CreateFilter(AVFilterGraph* graph, AVFilterContext** context, const std::string& filter,
                 const std::string& name, const std::string& args, std::string& error) {
  // An unknown filter name gives a null type, reported before any context is made.
  const AVFilter* type = ff::avfilter_get_by_name(filter.c_str());
  if (!type) {
    error = "No such filter: '" + filter + "'";
    return AVERROR_FILTER_NOT_FOUND;
  }
  // Empty arguments go as null, so the filter takes its defaults.
  const int rc = ff::avfilter_graph_create_filter(context, type, name.c_str(),
                                                  args.empty() ? nullptr : args.c_str(), nullptr, graph);
  // The message names the filter with its arguments, as in "scale=w=320:h=240".
  if (rc < 0) error = ErrorText(args.empty() ? filter : filter + "=" + args, rc);
  return rc;
}

}  // namespace

// Resetting the graph frees the filter contexts it owns, so the source and sink pointers are
// nulled rather than left dangling.
void TVideoFilterGraph::Clear() {
  graph_.reset();
  source_ = sink_ = nullptr;
}

int TVideoFilterGraph::Configure(const TFilterInput& input, const std::vector<TFilterStep>& steps,
                                 const std::string& userText, const std::vector<AVPixelFormat>& sinkFormats,
                                 int scalerFlags, std::string& error) {
  // Clearing first means any failed Configure leaves no graph, though `input_` still records the
  // attempted input.
  Clear();
  input_ = input;
  // Kept in a local until success, so every early return leaves `graph_` empty.
  FilterGraphPtr graph(ff::avfilter_graph_alloc());
  if (!graph) {
    error = "Out of memory";
    return AVERROR(ENOMEM);
  }
  // Scalers the graph adds by itself (format conversion for the sink) use our flags.
  int rc = ff::av_opt_set(graph.get(), "scale_sws_opts", FormatText("flags=0x%X", scalerFlags).c_str(), 0);
  if (rc < 0) {
    error = ErrorText("scale_sws_opts", rc);
    return rc;
  }

  // A sample aspect with a non-positive part is passed as 0/1, meaning unknown.
  const AVRational sar =
      input.sampleAspect.num > 0 && input.sampleAspect.den > 0 ? input.sampleAspect : AVRational{0, 1};
  std::string sourceArgs =
      FormatText("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", input.width, input.height,
                 static_cast<int>(input.format), input.timeBase.num, input.timeBase.den, sar.num, sar.den);
  // Filters that make pictures of their own (padding in time, rate changes) need the rate.
  if (input.frameRate.num > 0 && input.frameRate.den > 0)
    sourceArgs += FormatText(":frame_rate=%d/%d", input.frameRate.num, input.frameRate.den);
  AVFilterContext* source = nullptr;
  if ((rc = CreateFilter(graph.get(), &source, "buffer", "src", sourceArgs, error)) < 0) return rc;

  // The sink is allocated but not yet initialised, so its pixel format list can be set before
  // avfilter_init_str.
  AVFilterContext* sink =
      ff::avfilter_graph_alloc_filter(graph.get(), ff::avfilter_get_by_name("buffersink"), "out");
  if (!sink) {
    error = "No such filter: 'buffersink'";
    return AVERROR_FILTER_NOT_FOUND;
  }
  // With no formats given, the sink accepts whatever the graph negotiates.
  if (!sinkFormats.empty()) {
    // The list goes as raw bytes: the format count times the enum's size.
    rc = ff::av_opt_set_bin(sink, "pix_fmts", reinterpret_cast<const uint8_t*>(sinkFormats.data()),
                            static_cast<int>(sinkFormats.size() * sizeof(AVPixelFormat)),
                            AV_OPT_SEARCH_CHILDREN);
    if (rc < 0) {
      error = ErrorText("buffersink pix_fmts", rc);
      return rc;
    }
  }
  if ((rc = ff::avfilter_init_str(sink, nullptr)) < 0) {
    error = ErrorText("buffersink", rc);
    return rc;
  }

  AVFilterContext* last = source;
  for (size_t i = 0; i < steps.size(); ++i) {
    AVFilterContext* next = nullptr;
    // The index suffix keeps names distinct when a filter repeats, e.g. "scale_1" and "scale_3".
    const std::string name = steps[i].filter + "_" + std::to_string(i);
    if ((rc = CreateFilter(graph.get(), &next, steps[i].filter, name, steps[i].args, error)) < 0) return rc;
    // Each step's pad 0 feeds the next filter's pad 0; the first step hangs off the source.
    if ((rc = ff::avfilter_link(last, 0, next, 0)) < 0) {
      error = ErrorText("Linking " + name, rc);
      return rc;
    }
    last = next;
  }

  if (!userText.empty()) {
    FilterInOutPtr outputs(ff::avfilter_inout_alloc());
    FilterInOutPtr inputs(ff::avfilter_inout_alloc());
    if (!outputs || !inputs) {
      error = "Out of memory";
      return AVERROR(ENOMEM);
    }
    // The user text's "in" label is bound to the last filter's open output, and "out" to the
    // sink's input.
    outputs->name = ff::av_strdup("in");
    outputs->filter_ctx = last;
    outputs->pad_idx = 0;
    inputs->name = ff::av_strdup("out");
    inputs->filter_ctx = sink;
    inputs->pad_idx = 0;
    rc = ff::avfilter_graph_parse_ptr(graph.get(), userText.c_str(), InOut(inputs), InOut(outputs), nullptr);
    if (rc < 0) {
      error = ErrorText(userText, rc);
      return rc;
    }
  } else if ((rc = ff::avfilter_link(last, 0, sink, 0)) < 0) {
    error = ErrorText("Linking the output", rc);
    return rc;
  }

  // Format negotiation happens here; any scalers it inserts use the scale_sws_opts flags set
  // above.
  if ((rc = ff::avfilter_graph_config(graph.get(), nullptr)) < 0) {
    error = ErrorText(userText.empty() ? std::string("Configuring the filters") : userText, rc);
    return rc;
  }
  graph_ = std::move(graph);
  source_ = source;
  sink_ = sink;
  return 0;
}

// Only size and format are compared; a changed time base or aspect ratio still counts as accepted.
bool TVideoFilterGraph::Accepts(const AVFrame& picture) const {
  return graph_ && picture.width == input_.width && picture.height == input_.height &&
         picture.format == input_.format;
}

int TVideoFilterGraph::Push(const AVFrame* picture) {
  if (!graph_) return AVERROR(EINVAL);
  // KEEP_REF makes the graph take its own reference, so the caller keeps its picture; a null
  // picture marks the end of input.
  return ff::av_buffersrc_add_frame_flags(source_, const_cast<AVFrame*>(picture), AV_BUFFERSRC_FLAG_KEEP_REF);
}

int TVideoFilterGraph::Pull(AVFrame* picture) {
  if (!graph_) return AVERROR(EINVAL);
  const int rc = ff::av_buffersink_get_frame(sink_, picture);
  // "Needs more input" becomes 0, so callers see 1, 0, AVERROR_EOF or another negative code.
  if (rc == AVERROR(EAGAIN)) return 0;
  return rc < 0 ? rc : 1;
}

// The getters read what the sink negotiated; with no sink they give 0, AV_PIX_FMT_NONE,
// 1/AV_TIME_BASE or 0/1.
int TVideoFilterGraph::OutputWidth() const {
  return sink_ ? ff::av_buffersink_get_w(sink_) : 0;
}
int TVideoFilterGraph::OutputHeight() const {
  return sink_ ? ff::av_buffersink_get_h(sink_) : 0;
}
AVPixelFormat TVideoFilterGraph::OutputFormat() const {
  return sink_ ? static_cast<AVPixelFormat>(ff::av_buffersink_get_format(sink_)) : AV_PIX_FMT_NONE;
}
AVRational TVideoFilterGraph::OutputTimeBase() const {
  return sink_ ? ff::av_buffersink_get_time_base(sink_) : AVRational{1, AV_TIME_BASE};
}

AVRational TVideoFilterGraph::OutputSampleAspect() const {
  return sink_ ? ff::av_buffersink_get_sample_aspect_ratio(sink_) : AVRational{0, 1};
}

}  // namespace qv
