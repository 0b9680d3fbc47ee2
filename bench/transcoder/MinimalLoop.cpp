/*
 * Runs one conversion directly against the FFmpeg libraries. TMinimal::Run opens the input, builds
 * one TLane per input stream in AddLane and writes the header. It then reads packets and either
 * writes them on unchanged in copy mode or passes them to Decode, which hands video to Scale and
 * audio to Resample. Both feed Encode, which writes packets through the interleaving muxer, and
 * audio goes through a per-lane FIFO so the encoder always gets whole frames. At the end of the
 * input, each decoding lane is drained in the order decoder, leftover FIFO samples, encoder, and
 * then the trailer is written.
 */
#include "MinimalLoop.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/runtime/FFPtr.h"

namespace qv::bench {
namespace {

// A negative library return code becomes a std::runtime_error carrying the step's name and the
// library's error text. A non-negative code is returned, so a caller can use it as a count, as
// Resample does with swr_convert.
int Check(int rc, const char* what) {
  if (rc < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff::av_strerror(rc, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
  return rc;
}

// Holds one input stream's path to the output. out stays null for streams that are neither video
// nor audio, and for re-encoded streams whose encoder name is empty. decoder is null for those
// streams and for every stream in copy mode, so Run copies packets when out is set and drops them
// when it is not.
struct TLane {
  AVStream* in = nullptr;
  AVStream* out = nullptr;
  CodecContextPtr decoder, encoder;
  SwsPtr scaler;
  SwrPtr resampler;
  AudioFifoPtr fifo;
  FramePtr work;  // scaled picture or one encoder frame of samples
  // Output of the resampler: planes point into one block from av_samples_alloc, which buffer owns
  // through planes[0]. bufferSamples is the block's capacity in samples.
  std::vector<uint8_t*> planes;
  AVMemPtr<uint8_t> buffer;
  int bufferSamples = 0;
  // The next timestamp in the encoder's time base. For video it is a frame count, because the time
  // base is 1/rate; for audio it is a sample count, because the time base is 1/sample rate.
  int64_t nextPts = 0;
};

class TMinimal {
 public:
  explicit TMinimal(const TMinimalJob& job) : job_(job) {}

  void Run() {
    AVFormatContext* raw = nullptr;
    Check(ff::avformat_open_input(&raw, job_.input.c_str(), nullptr, nullptr), "open input");
    in_.reset(raw);
    Check(ff::avformat_find_stream_info(in_.get(), nullptr), "stream info");
    // raw now belongs to in_, so it is cleared before it receives the output context.
    raw = nullptr;
    // The muxer is chosen from the output file name's extension.
    Check(ff::avformat_alloc_output_context2(&raw, nullptr, nullptr, job_.output.c_str()), "output context");
    out_.reset(raw);
    lanes_.resize(in_->nb_streams);
    for (unsigned i = 0; i < in_->nb_streams; ++i) AddLane(i);
    // The file is opened and the header written only after every output stream exists, because the
    // header covers all of the streams.
    Check(ff::avio_open(&out_->pb, job_.output.c_str(), AVIO_FLAG_WRITE), "open output");
    Check(ff::avformat_write_header(out_.get(), nullptr), "header");
    packet_.reset(ff::av_packet_alloc());
    encoded_.reset(ff::av_packet_alloc());
    frame_.reset(ff::av_frame_alloc());
    while (ff::av_read_frame(in_.get(), packet_.get()) >= 0) {
      TLane& lane = lanes_[packet_->stream_index];
      // In copy mode a packet keeps its data, and only its timestamps are moved from the input
      // stream's time base to the output stream's. The header may have changed the output time
      // base.
      if (lane.out && job_.copy) {
        ff::av_packet_rescale_ts(packet_.get(), lane.in->time_base, lane.out->time_base);
        packet_->stream_index = lane.out->index;
        Check(ff::av_interleaved_write_frame(out_.get(), packet_.get()), "write");
      } else if (lane.decoder) {
        Decode(lane, packet_.get());
      }
      // Packets of streams that have neither an output nor a decoder are dropped here as well.
      ff::av_packet_unref(packet_.get());
    }
    // The order matters. Draining the decoder can push more samples into the FIFO, and a remainder
    // shorter than one frame is then encoded as a final short frame. Only after that is the
    // encoder drained.
    for (TLane& lane : lanes_) {
      if (!lane.decoder) continue;
      Decode(lane, nullptr);
      if (lane.fifo && ff::av_audio_fifo_size(lane.fifo.get()) > 0) EncodeSamples(lane, ff::av_audio_fifo_size(lane.fifo.get()));
      Encode(lane, nullptr);
    }
    Check(ff::av_write_trailer(out_.get()), "trailer");
    Check(ff::avio_closep(&out_->pb), "close");
  }

 private:
  void AddLane(unsigned index) {
    TLane& lane = lanes_[index];
    lane.in = in_->streams[index];
    const AVCodecParameters* par = lane.in->codecpar;
    const bool video = par->codec_type == AVMEDIA_TYPE_VIDEO, audio = par->codec_type == AVMEDIA_TYPE_AUDIO;
    if (!video && !audio) return;
    if (job_.copy) {
      lane.out = ff::avformat_new_stream(out_.get(), nullptr);
      Check(ff::avcodec_parameters_copy(lane.out->codecpar, par), "parameters");
      // A zero tag lets the muxer pick the tag its own container uses, instead of keeping the
      // input's.
      lane.out->codecpar->codec_tag = 0;
      lane.out->time_base = lane.in->time_base;
      return;
    }
    const std::string& name = video ? job_.videoEncoder : job_.audioEncoder;
    if (name.empty()) return;
    const AVCodec* decoder = ff::avcodec_find_decoder(par->codec_id);
    lane.decoder.reset(ff::avcodec_alloc_context3(decoder));
    Check(ff::avcodec_parameters_to_context(lane.decoder.get(), par), "decoder parameters");
    // A thread count of 0 lets the library choose the number of threads; the encoder gets the same
    // setting.
    lane.decoder->thread_count = 0;
    lane.decoder->pkt_timebase = lane.in->time_base;
    Check(ff::avcodec_open2(lane.decoder.get(), decoder, nullptr), "open decoder");

    const AVCodec* encoder = ff::avcodec_find_encoder_by_name(name.c_str());
    if (!encoder) throw std::runtime_error("no encoder " + name);
    lane.encoder.reset(ff::avcodec_alloc_context3(encoder));
    AVCodecContext* enc = lane.encoder.get();
    enc->thread_count = 0;
    // Muxers with this flag, MP4 among them, take the codec headers once in the stream parameters.
    if (out_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    DictPtr options;
    if (video) {
      const AVRational rate = ff::av_guess_frame_rate(in_.get(), lane.in, nullptr);
      enc->width = job_.width;
      enc->height = job_.height;
      enc->pix_fmt = AV_PIX_FMT_YUV420P;
      enc->framerate = rate;
      // The encoder's time base is one frame, so pts counts frames. At 25 fps the time base is
      // 1/25 and the pictures get 0, 1, 2 and so on.
      enc->time_base = av_inv_q(rate);
      enc->sample_aspect_ratio = AVRational{1, 1};
      if (!job_.x264Preset.empty()) ff::av_dict_set(InOut(options), "preset", job_.x264Preset.c_str(), 0);
    } else {
      enc->sample_rate = par->sample_rate;
      // The first sample format the encoder lists is used, or S16 when it lists none.
      enc->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
      // The input's channel count gets the default layout for that count; for example, 2 channels
      // become stereo.
      ff::av_channel_layout_default(&enc->ch_layout, par->ch_layout.nb_channels);
      enc->time_base = AVRational{1, par->sample_rate};
    }
    Check(ff::avcodec_open2(enc, encoder, InOut(options)), "open encoder");
    lane.out = ff::avformat_new_stream(out_.get(), nullptr);
    Check(ff::avcodec_parameters_from_context(lane.out->codecpar, enc), "encoder parameters");
    // This is set before the header, and the muxer may replace it, which is why Encode rescales
    // every packet.
    lane.out->time_base = enc->time_base;
    lane.work.reset(ff::av_frame_alloc());
    if (video) {
      lane.work->format = enc->pix_fmt;
      lane.work->width = enc->width;
      lane.work->height = enc->height;
    } else {
      // The FIFO starts with room for two encoder frames, and av_audio_fifo_write grows it when
      // more is written.
      lane.fifo.reset(ff::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 2 * enc->frame_size));
      lane.work->format = enc->sample_fmt;
      lane.work->sample_rate = enc->sample_rate;
      lane.work->nb_samples = enc->frame_size;
      ff::av_channel_layout_copy(&lane.work->ch_layout, &enc->ch_layout);
    }
    // The work frame gets its buffers once, here; later writers only make it writable again.
    Check(ff::av_frame_get_buffer(lane.work.get(), 0), "work frame");
  }

  void Decode(TLane& lane, const AVPacket* packet) {
    // A packet the decoder refuses is skipped. A null packet starts the drain, after which the
    // loop collects the decoder's remaining frames.
    if (ff::avcodec_send_packet(lane.decoder.get(), packet) < 0) return;
    while (ff::avcodec_receive_frame(lane.decoder.get(), frame_.get()) >= 0) {
      // Only audio lanes have a FIFO, so the FIFO's presence tells the two kinds of stream apart.
      if (lane.fifo)
        Resample(lane, *frame_);
      else
        Scale(lane, *frame_);
      ff::av_frame_unref(frame_.get());
    }
  }

  void Scale(TLane& lane, const AVFrame& picture) {
    AVCodecContext* enc = lane.encoder.get();
    // The cached context is reused while the input size and format stay the same; otherwise it is
    // replaced. Ownership is therefore released into the call and taken back from its result.
    lane.scaler.reset(ff::sws_getCachedContext(lane.scaler.release(), picture.width, picture.height,
                                               static_cast<AVPixelFormat>(picture.format), enc->width, enc->height,
                                               enc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
    // The encoder may still hold a reference to the last picture sent, so the buffer is made
    // writable before it is overwritten.
    Check(ff::av_frame_make_writable(lane.work.get()), "writable");
    ff::sws_scale(lane.scaler.get(), picture.data, picture.linesize, 0, picture.height, lane.work->data,
                  lane.work->linesize);
    // Timestamps are frame counts; the decoded picture's own pts is not used.
    lane.work->pts = lane.nextPts++;
    Encode(lane, lane.work.get());
  }

  void Resample(TLane& lane, const AVFrame& samples) {
    AVCodecContext* enc = lane.encoder.get();
    // The resampler is built on the first decoded frame, because the input's layout, format and
    // rate are known only from a frame.
    if (!lane.resampler) {
      SwrContext* swr = nullptr;
      AVChannelLayout in{};
      ff::av_channel_layout_copy(&in, &samples.ch_layout);
      const int rc = ff::swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &in,
                                             static_cast<AVSampleFormat>(samples.format), samples.sample_rate, 0,
                                             nullptr);
      ff::av_channel_layout_uninit(&in);
      Check(rc, "resampler");
      lane.resampler.reset(swr);
      Check(ff::swr_init(swr), "resampler");
    }
    // Gives an upper bound on the output samples for this input plus what the resampler still
    // holds. The buffer grows only when this bound exceeds its capacity.
    const int room = ff::swr_get_out_samples(lane.resampler.get(), samples.nb_samples);
    if (room > lane.bufferSamples) {
      lane.planes.assign(enc->ch_layout.nb_channels, nullptr);
      // The old block is freed before planes are pointed at the new allocation.
      lane.buffer.reset();
      Check(ff::av_samples_alloc(lane.planes.data(), nullptr, enc->ch_layout.nb_channels, room, enc->sample_fmt, 0),
            "samples");
      lane.buffer.reset(lane.planes[0]);
      lane.bufferSamples = room;
    }
    const int n = Check(ff::swr_convert(lane.resampler.get(), lane.planes.data(), lane.bufferSamples,
                                        const_cast<const uint8_t**>(samples.extended_data), samples.nb_samples),
                        "resample");
    // Whole frames leave the FIFO as soon as they are complete. With a frame size of 1024 and 1500
    // samples queued, one frame is encoded and 476 samples wait for the next input.
    ff::av_audio_fifo_write(lane.fifo.get(), reinterpret_cast<void**>(lane.planes.data()), n);
    while (ff::av_audio_fifo_size(lane.fifo.get()) >= enc->frame_size) EncodeSamples(lane, enc->frame_size);
  }

  void EncodeSamples(TLane& lane, int count) {
    Check(ff::av_frame_make_writable(lane.work.get()), "writable");
    ff::av_audio_fifo_read(lane.fifo.get(), reinterpret_cast<void**>(lane.work->extended_data), count);
    // count is below frame_size only for the last samples, when Run drains the lane.
    lane.work->nb_samples = count;
    // With frames of 1024 samples, pts goes 0, 1024, 2048, counted in samples.
    lane.work->pts = lane.nextPts;
    lane.nextPts += count;
    Encode(lane, lane.work.get());
    // Restored so the work frame again describes a full encoder frame for the next read.
    lane.work->nb_samples = lane.encoder->frame_size;
  }

  // A null frame starts the encoder's drain; the loop then writes the remaining packets.
  void Encode(TLane& lane, const AVFrame* frame) {
    Check(ff::avcodec_send_frame(lane.encoder.get(), frame), "encode");
    while (ff::avcodec_receive_packet(lane.encoder.get(), encoded_.get()) >= 0) {
      // Packets come out in the encoder's time base and are moved to the stream's, which the muxer
      // may have changed when it wrote the header.
      ff::av_packet_rescale_ts(encoded_.get(), lane.encoder->time_base, lane.out->time_base);
      encoded_->stream_index = lane.out->index;
      Check(ff::av_interleaved_write_frame(out_.get(), encoded_.get()), "write");
    }
  }

  // The job is held by reference, so it must outlive the TMinimal, as it does in RunMinimalLoop.
  const TMinimalJob& job_;
  InputContextPtr in_;
  OutputContextPtr out_;
  std::vector<TLane> lanes_;
  PacketPtr packet_, encoded_;
  FramePtr frame_;
};

}  // namespace

void RunMinimalLoop(const TMinimalJob& job) {
  TMinimal(job).Run();
}

}  // namespace qv::bench
