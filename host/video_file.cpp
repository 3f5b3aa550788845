#include "host/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/colour.h"
#include "host/output_file.h"
#include "host/sharp_scaler.h"
#include "platform/video.h"

namespace {

// How each format is made: the container, the encoder, the encoder's pixels
// and its settings, and how the colours are tagged.
struct Recipe {
  const char* muxer;
  const char* encoder;
  const char* codecName;  // for --version
  AVPixelFormat pixels;
  std::vector<std::pair<const char*, const char*>> settings;
  AVColorSpace matrix;
  AVColorTransferCharacteristic transfer;
  AVColorRange range;
};

// The scaler's pixels, 0xffRRGGBB in the machine's byte order.
constexpr AVPixelFormat kScaledPixels = AV_PIX_FMT_0RGB32;

// The archive keeps RGB as it is, tagged as sRGB (BT.709 primaries, sRGB
// transfer, full range). The shared formats carry BT.709 YUV in the limited
// range, the combination every player reads the same; the palette's colours
// come back from it within a step or two.
Recipe RecipeOf(VideoFormat format) {
  switch (format) {
    case VideoFormat::kArchive:
    case VideoFormat::kStream:
      // FFV1 version 3: every frame a key frame, in slices that are coded in
      // parallel, each with a checksum, as archives keep it.
      return {"matroska", "ffv1", "FFV1", kScaledPixels,
              {{"level", "3"}, {"slices", "16"}, {"slicecrc", "1"}, {"g", "1"}, {"coder", "range_def"}},
              AVCOL_SPC_RGB, AVCOL_TRC_IEC61966_2_1, AVCOL_RANGE_JPEG};
    case VideoFormat::kShare:
      return {"mp4", "libx264", "H.264", AV_PIX_FMT_YUV420P,
              {{"preset", "medium"}, {"crf", "16"}, {"profile", "high"}},
              AVCOL_SPC_BT709, AVCOL_TRC_BT709, AVCOL_RANGE_MPEG};
    case VideoFormat::kWeb:
      return {"webm", "libvpx-vp9", "VP9", AV_PIX_FMT_YUV420P,
              {{"crf", "24"}, {"b", "0"}, {"deadline", "good"}, {"cpu-used", "4"}, {"row-mt", "1"}},
              AVCOL_SPC_BT709, AVCOL_TRC_BT709, AVCOL_RANGE_MPEG};
  }
  return {};
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Quiet: every failure reaches the user once, as our own message.
void SilenceLibraries() { av_log_set_level(AV_LOG_ERROR); }

}  // namespace

struct VideoRecorder::State {
  VideoOptions options;
  VideoFormat format = VideoFormat::kArchive;
  Recipe recipe;
  OutputFile file;
  std::uint64_t position = 0, size = 0;  // where the muxer writes in the file, and its length
  AVFormatContext* muxer = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* stream = nullptr;
  AVFrame* scaled = nullptr;     // the picture between its bars, in the scaler's pixels
  AVFrame* converted = nullptr;  // the same in the encoder's pixels, where they differ
  SwsContext* converter = nullptr;
  AVPacket* packet = nullptr;
  SharpScaler scaler;
  Rect picture{};
  std::uint32_t palette[256] = {};
  std::int64_t frames = 0;
  bool started = false, written = false;
  std::string failure;  // the first error; every later call repeats it

  ~State() { Close(); }

  void Close() {
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (muxer) avformat_free_context(muxer);
    muxer = nullptr;
    avcodec_free_context(&encoder);
    av_frame_free(&scaled);
    av_frame_free(&converted);
    sws_freeContext(converter);
    converter = nullptr;
    av_packet_free(&packet);
    file.Abandon();
  }

  // Records the first failure: the file's own (a failed write) or FFmpeg's.
  bool Fail(const std::string& reason, std::string& error) {
    if (failure.empty()) {
      const std::string name = options.path == "-" ? "standard output" : options.path;
      failure = file.Error().empty() ? "cannot write " + name + ": " + reason : file.Error();
    }
    error = failure;
    Close();
    return false;
  }

  // The muxer's output functions: every byte goes through the OutputFile.
#if LIBAVFORMAT_VERSION_MAJOR < 61
  using IoBytes = std::uint8_t*;
#else
  using IoBytes = const std::uint8_t*;
#endif
  static int WritePacket(void* opaque, IoBytes data, int length) {
    State& s = *static_cast<State*>(opaque);
    if (!s.file.Write(data, std::size_t(length))) return AVERROR(EIO);
    s.position += std::uint64_t(length);
    s.size = std::max(s.size, s.position);
    return length;
  }
  static std::int64_t SeekTo(void* opaque, std::int64_t offset, int whence) {
    State& s = *static_cast<State*>(opaque);
    if (whence & AVSEEK_SIZE) return std::int64_t(s.size);
    const std::int64_t from = (whence & ~AVSEEK_FORCE) == SEEK_CUR   ? std::int64_t(s.position)
                              : (whence & ~AVSEEK_FORCE) == SEEK_END ? std::int64_t(s.size)
                                                                     : 0;
    if (from + offset < 0 || !s.file.Seek(std::uint64_t(from + offset))) return AVERROR(EIO);
    s.position = std::uint64_t(from + offset);
    return std::int64_t(s.position);
  }

  bool OpenEncoder(std::string& reason) {
    const AVCodec* codec = avcodec_find_encoder_by_name(recipe.encoder);
    const AVOutputFormat* container = av_guess_format(recipe.muxer, nullptr, nullptr);
    if (!codec || !container) {
      reason = std::string("FFmpeg's libraries here have no ") + (codec ? recipe.muxer : recipe.encoder) + " encoder";
      return false;
    }
    if (avformat_alloc_output_context2(&muxer, container, nullptr, nullptr) < 0 ||
        !(stream = avformat_new_stream(muxer, nullptr)) || !(encoder = avcodec_alloc_context3(codec)) ||
        !(packet = av_packet_alloc())) {
      reason = "out of memory";
      return false;
    }
    const int fps = options.framesPerSecond;
    encoder->width = options.width;
    encoder->height = options.height;
    encoder->pix_fmt = recipe.pixels;
    encoder->time_base = {1, fps};
    encoder->framerate = {fps, 1};
    encoder->sample_aspect_ratio = {1, 1};
    encoder->color_primaries = AVCOL_PRI_BT709;
    encoder->color_trc = recipe.transfer;
    encoder->colorspace = recipe.matrix;
    encoder->color_range = recipe.range;
    encoder->thread_count = 0;  // as many as the machine has
    if (container->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* settings = nullptr;
    for (const auto& [key, value] : recipe.settings) av_dict_set(&settings, key, value, 0);
    const int opened = avcodec_open2(encoder, codec, &settings);
    av_dict_free(&settings);
    if (opened < 0) {
      reason = std::string("cannot start the ") + recipe.codecName + " encoder: " + AvError(opened);
      return false;
    }
    stream->time_base = encoder->time_base;
    stream->avg_frame_rate = encoder->framerate;
    stream->r_frame_rate = encoder->framerate;
    if (avcodec_parameters_from_context(stream->codecpar, encoder) < 0) {
      reason = "out of memory";
      return false;
    }
    return true;
  }

  // The frames the scaler draws into, black around the picture, and the
  // conversion to the encoder's pixels.
  bool MakeFrames(std::string& reason) {
    const auto make = [&](AVPixelFormat pixels) {
      AVFrame* frame = av_frame_alloc();
      if (!frame) return frame;
      frame->format = pixels;
      frame->width = options.width;
      frame->height = options.height;
      frame->color_primaries = AVCOL_PRI_BT709;
      frame->color_trc = recipe.transfer;
      frame->colorspace = recipe.matrix;
      frame->color_range = recipe.range;
      if (av_frame_get_buffer(frame, 0) < 0) av_frame_free(&frame);
      return frame;
    };
    if (!(scaled = make(kScaledPixels))) {
      reason = "out of memory";
      return false;
    }
    for (int y = 0; y < options.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(scaled->data[0] + std::ptrdiff_t(y) * scaled->linesize[0]);
      std::fill(row, row + options.width, 0xff000000u);
    }
    picture = Letterbox(options.width, options.height, options.squarePixels ? 8 : 4, options.squarePixels ? 5 : 3);
    scaler.Resize(picture.w, picture.h);
    if (recipe.pixels == kScaledPixels) return true;
    converted = make(recipe.pixels);
    converter = sws_getContext(options.width, options.height, kScaledPixels, options.width, options.height,
                               recipe.pixels, SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!converted || !converter) {
      reason = "out of memory";
      return false;
    }
    // Full-range RGB into BT.709 YUV of the limited range. Each colour sample
    // is the plain mean of its 2x2 pixels: a wider filter smears the
    // palette's saturated edges further.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(converter, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return true;
  }

  // Makes the file and writes the container's header.
  bool Start(std::string& error) {
    if (!file.Open(options.path, "--video")) return Fail("", error);
    constexpr int kIoBytes = 256 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBytes));
    if (!buffer || !(io = avio_alloc_context(buffer, kIoBytes, 1, this, nullptr, WritePacket, SeekTo))) {
      av_free(buffer);
      return Fail("out of memory", error);
    }
    // A pipe or a device is written straight through; MP4 then goes in
    // fragments, as it cannot come back to its index.
    const bool seekable = file.Seekable();
    io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    muxer->pb = io;
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* settings = nullptr;
    if (!seekable && format == VideoFormat::kShare) {
      av_dict_set(&settings, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    }
    const int header = avformat_write_header(muxer, &settings);
    av_dict_free(&settings);
    if (header < 0) return Fail(AvError(header), error);
    started = true;
    return true;
  }

  // Hands `frame` (nullptr: the end) to the encoder and writes what comes out.
  bool Encode(AVFrame* frame, std::string& error) {
    int code = avcodec_send_frame(encoder, frame);
    if (code < 0) return Fail(AvError(code), error);
    while ((code = avcodec_receive_packet(encoder, packet)) >= 0) {
      packet->duration = 1;  // one frame, in the encoder's time base
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      code = av_interleaved_write_frame(muxer, packet);
      if (code < 0) return Fail(AvError(code), error);
    }
    if (code != AVERROR(EAGAIN) && code != AVERROR_EOF) return Fail(AvError(code), error);
    return true;
  }

  // The frame scaled between the bars, in the encoder's pixels.
  bool Draw(const std::uint8_t* pixels, const std::uint8_t* dac6, AVFrame*& out, std::string& error) {
    // The encoder may still hold the last frame: then this one is a copy.
    if (av_frame_make_writable(scaled) < 0) return Fail("out of memory", error);
    Dac6ToPixels(dac6, palette);
    std::uint8_t* origin = scaled->data[0] + std::ptrdiff_t(picture.y) * scaled->linesize[0] + picture.x * 4;
    scaler.Scale(pixels, palette, origin, scaled->linesize[0]);
    out = scaled;
    if (converter) {
      if (av_frame_make_writable(converted) < 0) return Fail("out of memory", error);
      sws_scale(converter, scaled->data, scaled->linesize, 0, options.height, converted->data, converted->linesize);
      out = converted;
    }
    out->pts = frames;
    return true;
  }
};

VideoRecorder::VideoRecorder(std::unique_ptr<State> state) : state_(std::move(state)) {}

VideoRecorder::~VideoRecorder() = default;

std::unique_ptr<VideoRecorder> VideoRecorder::Create(const VideoOptions& options, std::string& reason) {
  SilenceLibraries();
  const std::optional<VideoFormat> format = VideoFormatOf(options.path);
  if (!format) {
    reason = "cannot write " + options.path + ": a video's name ends in " + kVideoNames;
    return nullptr;
  }
  if (const std::string problem = VideoSizeProblem(*format, options.width, options.height); !problem.empty()) {
    reason = problem;
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->options = options;
  state->format = *format;
  state->recipe = RecipeOf(*format);
  if (!state->OpenEncoder(reason) || !state->MakeFrames(reason)) return nullptr;
  return std::unique_ptr<VideoRecorder>(new VideoRecorder(std::move(state)));
}

bool VideoRecorder::AddFrame(const std::uint8_t* pixels, const std::uint8_t* dac6, std::string& error) {
  State& s = *state_;
  if (s.written) return s.Fail("frame added after the file was written", error);
  if (!s.failure.empty()) {
    error = s.failure;
    return false;
  }
  if (!s.started && !s.Start(error)) return false;
  AVFrame* frame = nullptr;
  if (!s.Draw(pixels, dac6, frame, error) || !s.Encode(frame, error)) return false;
  ++s.frames;
  return true;
}

bool VideoRecorder::Finish(std::string& error) {
  State& s = *state_;
  if (s.written) return true;
  if (!s.failure.empty()) {
    error = s.failure;
    return false;
  }
  if (!s.started) return s.Fail("it would hold no frame", error);
  if (!s.Encode(nullptr, error)) return false;
  const int trailer = av_write_trailer(s.muxer);
  if (trailer < 0) return s.Fail(AvError(trailer), error);
  avio_flush(s.io);
  if (s.io->error < 0) return s.Fail(AvError(s.io->error), error);
  if (!s.file.Commit()) return s.Fail("", error);
  s.written = true;
  s.Close();
  return true;
}

std::string VideoFormatsAvailable() {
  SilenceLibraries();
  std::string list;
  const struct {
    VideoFormat format;
    const char* name;
  } names[] = {{VideoFormat::kArchive, ".mkv"}, {VideoFormat::kShare, ".mp4"}, {VideoFormat::kWeb, ".webm"},
               {VideoFormat::kStream, "-"}};
  for (const auto& [format, name] : names) {
    const Recipe recipe = RecipeOf(format);
    if (!avcodec_find_encoder_by_name(recipe.encoder) || !av_guess_format(recipe.muxer, nullptr, nullptr)) continue;
    if (!list.empty()) list += ", ";
    list += std::string(name) + " (" + recipe.codecName + (format == VideoFormat::kStream ? " in Matroska" : "") + ")";
  }
  return list.empty() ? "none" : list;
}
