// Encoder and decoder lookup by the names users and presets give: encoder
// names of either library generation and plain codec names.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/codec.h>
}

namespace qv {

// The encoder for `name`: an encoder of the older generation that these
// libraries lack is replaced through one alias table (libfaac -> aac,
// libflac -> flac, vorbis -> libvorbis, msmpeg4v1 -> msmpeg4v2, wmv3 ->
// wmv2); then the encoder of that name; then, for a codec name ("h264",
// "mp3", "gsm"), the default encoder of that codec. When the result is
// another name than asked for, `substitute` (if given) receives it. Null when
// nothing fits. Needs libavcodec bound.
const AVCodec* FindEncoderByAnyName(const std::string& name, std::string* substitute = nullptr);
// The decoder of that name, else the default decoder of the codec of that
// name. Null when nothing fits.
const AVCodec* FindDecoderByAnyName(const std::string& name);

}  // namespace qv
