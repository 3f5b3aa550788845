// Scaling the 320x200 frame sharply to any size, and the area of an output
// that keeps the picture's proportions.
#pragma once

#include <cstdint>
#include <vector>

struct Rect {
  int x, y, w, h;
};

// The largest area of an `outW` x `outH` output with the proportions
// `aspectW`:`aspectH`, centred.
Rect Letterbox(int outW, int outH, int aspectW, int aspectH);

// The picture at any size, drawn on the CPU (used with SDL's software
// renderer): the frame enlarged by whole factors with nearest neighbours, then
// smoothly (linear) to the size, so that no row of the frame is drawn visibly
// taller than another.
class SharpScaler {
 public:
  void Resize(int width, int height);
  int Width() const { return int(columns_.size()); }
  int Height() const { return int(rows_.size()); }
  // Writes the picture of 320x200 palette indices, `palette` holding
  // 0xffRRGGBB per index, as rows `pitch` bytes apart.
  void Scale(const std::uint8_t* pixels, const std::uint32_t* palette, void* out, int pitch);

 private:
  // An output row (or column) blends two neighbouring frame rows; `weight` of
  // 256 is all of `b`.
  struct Tap {
    std::uint16_t a, b, weight;
  };
  static std::vector<Tap> Taps(int size, int frameSize);
  void ScaleRow(const std::uint32_t* line, std::uint32_t* out) const;

  std::vector<Tap> columns_, rows_;
  int columnFactor_ = 0;              // whole factor when every column is a plain copy, else 0
  std::vector<std::uint32_t> frame_;  // the frame in colours
  std::vector<std::uint32_t> blend_;  // a row blended from two frame rows
};
