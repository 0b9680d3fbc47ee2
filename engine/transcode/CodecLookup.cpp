/*
 * Resolves encoder and decoder names in up to three steps: an alias table (encoders only), the
 * library's lookup by name, then the codec descriptor of that name and the codec's default coder.
 */
#include "engine/transcode/CodecLookup.h"

#include <string_view>

#include "engine/runtime/FFApi.h"

namespace qv {
namespace {

struct TEncoderAlias {
  std::string_view oldName;
  const char* name;
};
constexpr TEncoderAlias kEncoderAliases[] = {
    {"libfaac", "aac"},         {"libflac", "flac"}, {"vorbis", "libvorbis"},
    {"msmpeg4v1", "msmpeg4v2"}, {"wmv3", "wmv2"},
};

}  // namespace

const AVCodec* FindEncoderByAnyName(const std::string& name, std::string* substitute) {
  if (name.empty()) return nullptr;
  const AVCodec* codec = nullptr;
  for (const auto& alias : kEncoderAliases)
    if (alias.oldName == name && (codec = ff::avcodec_find_encoder_by_name(alias.name))) break;
  if (!codec) codec = ff::avcodec_find_encoder_by_name(name.c_str());
  if (!codec)
    if (const AVCodecDescriptor* d = ff::avcodec_descriptor_get_by_name(name.c_str()))
      codec = ff::avcodec_find_encoder(d->id);
  // For example, "libfaac" resolved through the alias reports "aac" in substitute, while an exact
  // match leaves substitute untouched.
  if (codec && substitute && name != codec->name) *substitute = codec->name;
  return codec;
}

const AVCodec* FindDecoderByAnyName(const std::string& name) {
  if (name.empty()) return nullptr;
  if (const AVCodec* codec = ff::avcodec_find_decoder_by_name(name.c_str())) return codec;
  if (const AVCodecDescriptor* d = ff::avcodec_descriptor_get_by_name(name.c_str()))
    return ff::avcodec_find_decoder(d->id);
  return nullptr;
}

}  // namespace qv
