/*
 * Turns "name" or "name=arguments" option values into filter specs, and later into a chain of
 * initialised bitstream filters. ParseBitstreamFilter builds one filter and drops it at once, so
 * that a bad name or argument fails when the option is read. OpenBitstreamFilters builds the
 * filters again for a stream, feeding each one the previous one's output.
 */
#include "engine/options/BitstreamFilters.h"

#include "engine/runtime/FFmpegException.h"
#include "engine/runtime/TextFunctions.h"

namespace qv {
namespace {

// Applies "key=value:key=value" (or a bare value for the filter's first
// option) to a filter's private options.
int SetArguments(AVBSFContext* bsf, const std::string& arguments) {
  if (arguments.empty()) return 0;
  // Arguments cannot be applied to a filter that has no private options.
  if (!bsf->priv_data) return AVERROR(EINVAL);
  const AVClass* cls = bsf->filter->priv_class;
  // The first non-constant option becomes the shorthand, so a bare value such as "7" sets that
  // option. Constants are the named values of other options, not options of their own.
  const AVOption* first = ff::av_opt_next(&cls, nullptr);
  while (first && first->type == AV_OPT_TYPE_CONST) first = ff::av_opt_next(&cls, first);
  const char* shorthand[] = {first ? first->name : nullptr, nullptr};
  const int ret = ff::av_opt_set_from_string(bsf->priv_data, arguments.c_str(), shorthand, "=", ":");
  // av_opt_set_from_string returns a count on success, which is folded to 0 here.
  return ret < 0 ? ret : 0;
}

BsfPtr MakeFilter(const TBitstreamFilterSpec& step, const std::string& label) {
  const AVBitStreamFilter* filter = ff::av_bsf_get_by_name(step.name.c_str());
  if (!filter) throw FFmpegException("Unknown bitstream filter " + label);
  AVBSFContext* raw = nullptr;
  int ret = ff::av_bsf_alloc(filter, &raw);
  if (ret < 0) throw FFmpegException(ErrorText("av_bsf_alloc", ret), ret);
  // Owned from here on, so the throw below frees the context.
  BsfPtr bsf(raw);
  if ((ret = SetArguments(bsf.get(), step.arguments)) < 0)
    throw FFmpegException(ErrorText("Bitstream filter " + label, ret), ret);
  return bsf;
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

std::optional<TBitstreamFilterSpec> ParseBitstreamFilter(const std::string& value) {
  const std::string text = Trim(value);
  if (text.empty() || text[0] == '=') return std::nullopt;
  TBitstreamFilterSpec step;
  // Splits at the first '='. For example, "noise=amount=3" gives the name "noise" and the
  // arguments "amount=3". Without '=', the arguments stay empty.
  const size_t eq = text.find('=');
  step.name = text.substr(0, eq);
  if (eq != std::string::npos) step.arguments = text.substr(eq + 1);
  MakeFilter(step, text);  // checks the name and the arguments now, not when the run starts
  return step;
}

std::vector<BsfPtr> OpenBitstreamFilters(const std::vector<TBitstreamFilterSpec>& chain,
                                         const AVCodecParameters* parameters, AVRational timeBase) {
  std::vector<BsfPtr> filters;
  for (const TBitstreamFilterSpec& step : chain) {
    BsfPtr bsf = MakeFilter(step, step.name);
    // After av_bsf_init, a filter's par_out and time_base_out are set, which lets the next filter
    // take them as its input.
    const AVCodecParameters* in = filters.empty() ? parameters : filters.back()->par_out;
    const AVRational inBase = filters.empty() ? timeBase : filters.back()->time_base_out;
    int ret = ff::avcodec_parameters_copy(bsf->par_in, in);
    bsf->time_base_in = inBase;
    if (ret >= 0) ret = ff::av_bsf_init(bsf.get());
    // Filters already in the vector are freed as the exception unwinds it.
    if (ret < 0) throw FFmpegException(ErrorText("Bitstream filter " + step.name, ret), ret);
    filters.push_back(std::move(bsf));
  }
  return filters;
}

}  // namespace qv
