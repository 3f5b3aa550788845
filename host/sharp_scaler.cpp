#include "host/sharp_scaler.h"

#include <algorithm>
#include <cstring>

#include "platform/video.h"

Rect Letterbox(int outW, int outH, int aspectW, int aspectH) {
  Rect r{0, 0, outW, outH};
  if (std::int64_t(outW) * aspectH > std::int64_t(outH) * aspectW) {
    r.w = int((std::int64_t(outH) * aspectW * 2 + aspectH) / (2 * aspectH));
  } else {
    r.h = int((std::int64_t(outW) * aspectH * 2 + aspectW) / (2 * aspectW));
  }
  r.w = std::max(r.w, 1);
  r.h = std::max(r.h, 1);
  r.x = (outW - r.w) / 2;
  r.y = (outH - r.h) / 2;
  return r;
}

std::vector<SharpScaler::Tap> SharpScaler::Taps(int size, int frameSize) {
  const int factor = std::max(1, (size + frameSize - 1) / frameSize);
  const int middle = factor * frameSize;  // the whole-factor enlargement
  std::vector<Tap> taps(std::size_t(std::max(size, 0)));
  for (int i = 0; i < size; ++i) {
    // Output pixel i's centre in the enlargement, less half a pixel, as the
    // fraction num / den; linear filtering blends the two pixels around it.
    const std::int64_t den = 2 * std::int64_t(size);
    const std::int64_t num = std::max<std::int64_t>(0, (2 * std::int64_t(i) + 1) * middle - size);
    const int i0 = int(num / den);
    const int i1 = std::min(i0 + 1, middle - 1);
    auto weight = std::uint16_t((num % den * 256 + den / 2) / den);
    Tap tap{std::uint16_t(i0 / factor), std::uint16_t(i1 / factor), weight};
    if (tap.a == tap.b) tap.weight = 0;
    if (tap.weight == 256) tap = {tap.b, tap.b, 0};
    taps[std::size_t(i)] = tap;
  }
  return taps;
}

void SharpScaler::Resize(int width, int height) {
  if (width == Width() && height == Height()) return;
  columns_ = Taps(width, kScreenWidth);
  rows_ = Taps(height, kScreenHeight);
  columnFactor_ = width % kScreenWidth == 0 ? width / kScreenWidth : 0;
  frame_.assign(kScreenWidth * kScreenHeight, 0);
  blend_.assign(kScreenWidth, 0);
}

namespace {

std::uint32_t Blend(std::uint32_t a, std::uint32_t b, unsigned weight) {
  // Red and blue, then green, each weighted in place; the weights sum to 256,
  // so no channel spills into its neighbour.
  const unsigned keep = 256 - weight;
  const std::uint32_t rb = ((a & 0xff00ffu) * keep + (b & 0xff00ffu) * weight) >> 8 & 0xff00ffu;
  const std::uint32_t g = ((a & 0xff00u) * keep + (b & 0xff00u) * weight) >> 8 & 0xff00u;
  return 0xff000000u | rb | g;
}

template <int kFactor>
void Repeat(const std::uint32_t* line, std::uint32_t* out) {
  for (int x = 0; x < kScreenWidth; ++x, out += kFactor) {
    const std::uint32_t colour = line[x];
#pragma GCC unroll 8
    for (int k = 0; k < kFactor; ++k) out[k] = colour;
  }
}

}  // namespace

// One row of 320 colours at the output width. Whole factors get loops of a
// fixed length, which the compiler unrolls: this runs for most rows of every
// frame.
void SharpScaler::ScaleRow(const std::uint32_t* line, std::uint32_t* out) const {
  switch (columnFactor_) {
    case 1: return Repeat<1>(line, out);
    case 2: return Repeat<2>(line, out);
    case 3: return Repeat<3>(line, out);
    case 4: return Repeat<4>(line, out);
    case 5: return Repeat<5>(line, out);
    case 6: return Repeat<6>(line, out);
    default: break;
  }
  for (const Tap& t : columns_) *out++ = t.weight ? Blend(line[t.a], line[t.b], t.weight) : line[t.a];
}

void SharpScaler::Scale(const std::uint8_t* pixels, const std::uint32_t* palette, void* out,
                        int pitch) {
  for (std::size_t i = 0; i < frame_.size(); ++i) frame_[i] = palette[pixels[i]];
  auto* base = static_cast<std::uint8_t*>(out);
  const std::size_t rowBytes = columns_.size() * sizeof(std::uint32_t);
  for (std::size_t y = 0; y < rows_.size(); ++y) {
    auto* dst = reinterpret_cast<std::uint32_t*>(base + y * std::size_t(pitch));
    const Tap& t = rows_[y];
    if (y > 0) {
      const Tap& above = rows_[y - 1];
      if (above.a == t.a && above.b == t.b && above.weight == t.weight) {
        std::memcpy(dst, base + (y - 1) * std::size_t(pitch), rowBytes);  // the same row again
        continue;
      }
    }
    const std::uint32_t* a = &frame_[std::size_t(t.a) * kScreenWidth];
    if (t.weight == 0) {
      ScaleRow(a, dst);
      continue;
    }
    const std::uint32_t* b = &frame_[std::size_t(t.b) * kScreenWidth];
    for (int x = 0; x < kScreenWidth; ++x) blend_[std::size_t(x)] = Blend(a[x], b[x], t.weight);
    ScaleRow(blend_.data(), dst);
  }
}
