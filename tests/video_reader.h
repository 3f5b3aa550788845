// Decodes a video file with FFmpeg's libraries, for the tests: what its
// container says (size, rate, duration, colour tags) and every frame as
// 0xffRRGGBB pixels, turned back from YUV with the matrix it is tagged with.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Reads a file's single stream into memory and measures how far two pictures differ. DecodeVideo
// works through two lambdas that share its local state: one opens the file, checks it and feeds
// packets to the decoder in order, the other converts each decoded frame and appends it to the
// result. The ok flag turns true only when the whole sequence finishes, so callers check it first;
// after a failure, error gives the reason and frames decoded earlier may still be present.
struct DecodedVideo {
  bool ok = false;
  std::string error;
  std::string codec;  // FFmpeg's name: "ffv1", "h264", "vp9"
  int width = 0, height = 0;
  AVRational frameRate{0, 1};  // the stream's average rate
  double seconds = -1;         // the container's duration; -1 when it has none
  // Grows together with frames, so times[k] belongs to frames[k].
  std::vector<double> times;   // each frame's timestamp in seconds
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  std::vector<std::vector<std::uint32_t>> frames;  // width * height pixels each
};

inline DecodedVideo DecodeVideo(const std::string& path) {
  DecodedVideo video;
  // These start null because run() may stop before they are set, and the cleanup at the end
  // accepts null.
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* converter = nullptr;
  const auto fail = [&](const std::string& what) {
    video.error = what;
    return false;
  };
  const auto take = [&]() {
    // Built from the first frame, whose size, pixel format and colour tags then serve the later
    // ones too.
    if (!converter) {
      converter = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                 frame->height, AV_PIX_FMT_0RGB32, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                 nullptr);
      const bool yuv = frame->colorspace != AVCOL_SPC_RGB;
      if (yuv) {
        // The target is full range, so limited-range input is stretched from 16-235 to 0-255 for
        // brightness; 1 << 16 is 1.0 in fixed point, leaving contrast and saturation unchanged.
        const int* matrix = sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
        sws_setColorspaceDetails(converter, matrix, frame->color_range == AVCOL_RANGE_JPEG, matrix, 1, 0, 1 << 16,
                                 1 << 16);
      }
    }
    std::vector<std::uint32_t> pixels(std::size_t(frame->width) * std::size_t(frame->height));
    std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(pixels.data())};
    const int strides[1] = {frame->width * 4};
    sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planes, strides);
    // The conversion leaves the top byte without meaning; setting it lets whole pixels be
    // compared, 0x00123456 becoming 0xff123456.
    for (std::uint32_t& p : pixels) p |= 0xff000000u;
    video.frames.push_back(std::move(pixels));
    const AVRational base = format->streams[0]->time_base;
    // With a time base of 1/1000, timestamp 20 gives 0.02 s.
    video.times.push_back(double(frame->best_effort_timestamp) * base.num / base.den);
    // Each frame overwrites the tags, so the last one's remain.
    video.primaries = frame->color_primaries;
    video.transfer = frame->color_trc;
    video.matrix = frame->colorspace;
    video.range = frame->color_range;
    av_frame_unref(frame);
  };
  const auto run = [&]() {
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return fail("cannot open " + path);
    if (avformat_find_stream_info(format, nullptr) < 0) return fail("no stream information");
    if (format->nb_streams != 1) return fail("not one stream");
    const AVStream* stream = format->streams[0];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec || !(decoder = avcodec_alloc_context3(codec))) return fail("no decoder");
    avcodec_parameters_to_context(decoder, stream->codecpar);
    if (avcodec_open2(decoder, codec, nullptr) < 0) return fail("cannot open the decoder");
    video.codec = codec->name;
    video.width = stream->codecpar->width;
    video.height = stream->codecpar->height;
    video.frameRate = stream->avg_frame_rate;
    if (format->duration != AV_NOPTS_VALUE) video.seconds = double(format->duration) / AV_TIME_BASE;
    while (av_read_frame(format, packet) >= 0) {
      const int sent = avcodec_send_packet(decoder, packet);
      // Released before the result is checked, so the failing path drops it too.
      av_packet_unref(packet);
      if (sent < 0) return fail("a packet does not decode");
      while (avcodec_receive_frame(decoder, frame) >= 0) take();
    }
    // A null packet tells the decoder that the input is over; without it, frames still held back
    // inside would be lost.
    avcodec_send_packet(decoder, nullptr);
    while (avcodec_receive_frame(decoder, frame) >= 0) take();
    return true;
  };
  video.ok = run();
  sws_freeContext(converter);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return video;
}

// The peak signal-to-noise ratio of `a` against `b` over their red, green
// and blue, in decibels; infinite when they are the same.
inline double Psnr(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const double d = double(a[i] >> shift & 0xff) - double(b[i] >> shift & 0xff);
      sum += d * d;
    }
  }
  const double mean = sum / (3.0 * double(a.size()));
  // If every channel is off by 1, the mean is 1 and the result about 48.1 dB; a zero mean would
  // otherwise be a divisor.
  return mean == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mean);
}
