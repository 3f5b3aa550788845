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

namespace {

std::uint64_t Chunk(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

void ChangedAreas(const std::uint8_t* before, const std::uint8_t* after, std::vector<Rect>& areas) {
  // Columns in chunks of eight; runs of changed chunks closer than this are
  // one area (each area costs a blended column at either end).
  constexpr int kChunks = kScreenWidth / 8, kGapChunks = 2;
  areas.clear();
  for (int top = 0; top < kScreenHeight; top += kChangeBandRows) {
    const int bottom = std::min(top + kChangeBandRows, kScreenHeight);
    std::uint64_t changed[kChunks] = {};  // nonzero where a chunk changed in the band
    int first = bottom, last = top;
    for (int y = top; y < bottom; ++y) {
      const std::uint8_t* b = before + y * kScreenWidth;
      const std::uint8_t* a = after + y * kScreenWidth;
      if (std::memcmp(a, b, kScreenWidth) == 0) continue;
      for (int c = 0; c < kChunks; ++c) changed[c] |= Chunk(a + 8 * c) ^ Chunk(b + 8 * c);
      first = std::min(first, y);
      last = y + 1;
    }
    for (int c = 0; c < kChunks;) {
      if (!changed[c]) {
        ++c;
        continue;
      }
      int end = c + 1;  // past the run's last changed chunk
      for (int k = end; k < kChunks && k < end + kGapChunks; ++k) {
        if (changed[k]) end = k + 1;
      }
      // The exact first and last changed columns of the run.
      int left = 8 * end, right = 8 * c;
      for (int y = first; y < last; ++y) {
        const std::uint8_t* b = before + y * kScreenWidth;
        const std::uint8_t* a = after + y * kScreenWidth;
        int x = 8 * c;
        while (x < left && a[x] == b[x]) ++x;
        left = x;
        x = 8 * end;
        while (x > right && a[x - 1] == b[x - 1]) --x;
        right = x;
      }
      areas.push_back({left, first, right - left, last - first});
      c = end;
    }
  }
}

void CopyAreas(std::uint8_t* to, const std::uint8_t* from, const std::vector<Rect>& areas) {
  for (const Rect& area : areas) {
    for (int y = area.y; y < area.y + area.h; ++y) {
      const std::size_t at = std::size_t(y) * kScreenWidth + std::size_t(area.x);
      std::memcpy(to + at, from + at, std::size_t(area.w));
    }
  }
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
  columnReach_ = ReachOf(columns_, kScreenWidth);
  rowReach_ = ReachOf(rows_, kScreenHeight);
  columnFactor_ = width % kScreenWidth == 0 ? width / kScreenWidth : 0;
  colours_.assign(2 * kScreenWidth, 0);
  line_.assign(kScreenWidth, 0);
  row_.assign(std::size_t(std::max(width, 0)), 0);
}

namespace {

// Four pixels, their bytes, and the bytes widened.
using Pixels = std::uint32_t __attribute__((vector_size(16)));
using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Channels = std::uint16_t __attribute__((vector_size(32)));

std::uint32_t Blend(std::uint32_t a, std::uint32_t b, unsigned weight) {
  // Red and blue, then green, each weighted in place; the weights sum to 256,
  // so no channel spills into its neighbour.
  const unsigned keep = 256 - weight;
  const std::uint32_t rb = ((a & 0xff00ffu) * keep + (b & 0xff00ffu) * weight) >> 8 & 0xff00ffu;
  const std::uint32_t g = ((a & 0xff00u) * keep + (b & 0xff00u) * weight) >> 8 & 0xff00u;
  return 0xff000000u | rb | g;
}

// Blend() of rows `a` and `b` at [x0, x1), four pixels at a time: each
// channel widened to 16 bits, where a*keep + b*weight cannot overflow.
void BlendRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int x0, int x1, unsigned weight) {
  const auto keep = std::uint16_t(256 - weight), w = std::uint16_t(weight);
  int x = x0;
  for (; x + 4 <= x1; x += 4) {
    Bytes pa, pb;
    std::memcpy(&pa, a + x, sizeof pa);
    std::memcpy(&pb, b + x, sizeof pb);
    const Channels sum = (__builtin_convertvector(pa, Channels) * keep + __builtin_convertvector(pb, Channels) * w) >> 8;
    const Pixels blended = Pixels(__builtin_convertvector(sum, Bytes)) | 0xff000000u;
    std::memcpy(out + x, &blended, sizeof blended);
  }
  for (; x < x1; ++x) out[x] = Blend(a[x], b[x], weight);
}

// Frame columns [x0, x1) of `line`, each `kFactor` times: four columns make
// kFactor groups of four output pixels, each a shuffle of the four.
template <int kFactor>
void Repeat(const std::uint32_t* line, std::uint32_t* out, int x0, int x1) {
  int x = x0;
  for (; x + 4 <= x1; x += 4, out += 4 * kFactor) {
    Pixels four;
    std::memcpy(&four, line + x, sizeof four);
#pragma GCC unroll 8
    for (int k = 0; k < kFactor; ++k) {
      const int j = 4 * k;
      const Pixels group = {four[j / kFactor], four[(j + 1) / kFactor], four[(j + 2) / kFactor],
                            four[(j + 3) / kFactor]};
      std::memcpy(out + j, &group, sizeof group);
    }
  }
  for (; x < x1; ++x, out += kFactor) {
    for (int k = 0; k < kFactor; ++k) out[k] = line[x];
  }
}

}  // namespace

SharpScaler::Reach SharpScaler::ReachOf(const std::vector<Tap>& taps, int frameSize) {
  // Both ends of the taps rise with the output line.
  Reach reach{std::vector<std::uint16_t>(std::size_t(frameSize)), std::vector<std::uint16_t>(std::size_t(frameSize))};
  for (int line = 0; line < frameSize; ++line) {
    const auto first = std::partition_point(taps.begin(), taps.end(), [&](const Tap& t) { return t.b < line; });
    const auto last = std::partition_point(first, taps.end(), [&](const Tap& t) { return t.a <= line; });
    reach.first[std::size_t(line)] = std::uint16_t(first - taps.begin());
    reach.last[std::size_t(line)] = std::uint16_t(last - taps.begin());
  }
  return reach;
}

// Output columns [first, last) of a row of 320 colours. Whole factors get
// loops of a fixed length, which the compiler unrolls: this runs for most rows
// of every frame.
void SharpScaler::ScaleRow(const std::uint32_t* line, std::uint32_t* out, int first, int last) const {
  const int f = columnFactor_;
  if (f >= 1 && f <= 6) {
    // [first, last) covers whole frame columns then.
    const int x0 = first / f, x1 = last / f;
    out += x0 * f;
    switch (f) {
      case 1: return Repeat<1>(line, out, x0, x1);
      case 2: return Repeat<2>(line, out, x0, x1);
      case 3: return Repeat<3>(line, out, x0, x1);
      case 4: return Repeat<4>(line, out, x0, x1);
      case 5: return Repeat<5>(line, out, x0, x1);
      case 6: return Repeat<6>(line, out, x0, x1);
    }
  }
  for (int i = first; i < last; ++i) {
    const Tap& t = columns_[std::size_t(i)];
    out[i] = t.weight ? Blend(line[t.a], line[t.b], t.weight) : line[t.a];
  }
}

void SharpScaler::ScaleAreas(const std::uint8_t* pixels, const std::uint32_t* palette, void* out, int pitch,
                             const std::vector<Rect>& areas, std::vector<Rect>& drawn) {
  drawn.clear();
  for (const Rect& area : areas) {
    const Rect r = Reached(area);
    if (r.w <= 0 || r.h <= 0) continue;
    auto* origin = static_cast<std::uint8_t*>(out) + std::ptrdiff_t(r.y) * pitch + std::ptrdiff_t(r.x) * 4;
    Draw(r, pixels, palette, origin, std::size_t(pitch));
    drawn.push_back(r);
  }
}

bool SharpScaler::ScaleAreasPacked(const std::uint8_t* pixels, const std::uint32_t* palette, std::uint32_t* out,
                                   std::size_t room, const std::vector<Rect>& areas, std::vector<Rect>& drawn) {
  drawn.clear();
  std::size_t total = 0;
  for (const Rect& area : areas) {
    const Rect r = Reached(area);
    if (r.w <= 0 || r.h <= 0) continue;
    drawn.push_back(r);
    total += std::size_t(r.w) * std::size_t(r.h);
  }
  if (total > room) {
    drawn.clear();
    return false;
  }
  for (const Rect& r : drawn) {
    Draw(r, pixels, palette, reinterpret_cast<std::uint8_t*>(out), std::size_t(r.w) * 4);
    out += std::size_t(r.w) * std::size_t(r.h);
  }
  return true;
}

Rect SharpScaler::Reached(const Rect& area) const {
  if (area.w <= 0 || area.h <= 0 || rows_.empty() || columns_.empty()) return {0, 0, 0, 0};
  Rect r;
  r.x = columnReach_.first[std::size_t(area.x)];
  r.y = rowReach_.first[std::size_t(area.y)];
  r.w = columnReach_.last[std::size_t(area.x + area.w - 1)] - r.x;
  r.h = rowReach_.last[std::size_t(area.y + area.h - 1)] - r.y;
  if (r.w <= 0 || r.h <= 0) return {0, 0, 0, 0};  // a picture smaller than the frame may skip the area
  return r;
}

void SharpScaler::Draw(const Rect& r, const std::uint8_t* pixels, const std::uint32_t* palette, std::uint8_t* origin,
                       std::size_t pitch) {
  const int right = r.x + r.w, bottom = r.y + r.h;
  // The frame columns behind output columns [r.x, right). Each frame row is
  // looked up in the palette once, when the first output row reads it, into
  // one of two lines chosen by its parity: an output row reads one frame row
  // or two neighbours, and the rows come in order, so the lines stay small
  // and in the cache.
  const int b0 = columns_[std::size_t(r.x)].a, b1 = columns_[std::size_t(right - 1)].b + 1;
  int held[2] = {-1, -1};
  const auto colours = [&](int f) {
    std::uint32_t* line = colours_.data() + std::size_t(f & 1) * kScreenWidth;
    if (held[f & 1] != f) {
      held[f & 1] = f;
      const std::uint8_t* source = pixels + std::size_t(f) * kScreenWidth;
      for (int x = b0; x < b1; ++x) line[x] = palette[source[x]];
    }
    return line;
  };

  // Each distinct output row is made once in `row_`, which stays in the
  // cache, and copied out in wide stores for every output row that shows it.
  // The output is seldom in the cache (a frame's sleep empties the caches):
  // all of the row two rows on is fetched while this one is written, so that
  // the fetches overlap rather than wait on each store. Packed rows gain from
  // it too.
  const std::size_t rowBytes = std::size_t(r.w) * sizeof(std::uint32_t);
  for (int y = r.y; y < bottom; ++y) {
    std::uint8_t* to = origin + std::size_t(y - r.y) * pitch;
    if (y + 2 < bottom) {
      const std::uint8_t* ahead = to + 2 * pitch;
      for (std::size_t k = 0; k < rowBytes; k += 64) __builtin_prefetch(ahead + k, 1);
    }
    const Tap& t = rows_[std::size_t(y)];
    const bool again = y > r.y && rows_[std::size_t(y - 1)].a == t.a && rows_[std::size_t(y - 1)].b == t.b &&
                       rows_[std::size_t(y - 1)].weight == t.weight;
    if (!again) {
      // The frame row, or the blend of two, widened.
      const std::uint32_t* a = colours(t.a);
      const std::uint32_t* line = a;
      if (t.weight != 0) {
        const std::uint32_t* b = colours(t.b);
        BlendRows(a, b, line_.data(), b0, b1, t.weight);
        line = line_.data();
      }
      ScaleRow(line, row_.data(), r.x, right);
    }
    std::memcpy(to, row_.data() + r.x, rowBytes);
  }
}
