// Scaling the 320x200 frame sharply to any size, and the area of an output
// that keeps the picture's proportions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Rect {
  int x, y, w, h;
};

// The largest area of an `outW` x `outH` output with the proportions
// `aspectW`:`aspectH`, centred.
Rect Letterbox(int outW, int outH, int aspectW, int aspectH);

// Where the 320x200 frame `after` differs from `before`: in each band of
// kChangeBandRows rows, the smallest areas that hold the band's changed
// pixels, one for each run of changed columns. Empty when the frames are the
// same.
constexpr int kChangeBandRows = 8;
// Into `areas`, whose room is kept from frame to frame.
void ChangedAreas(const std::uint8_t* before, const std::uint8_t* after, std::vector<Rect>& areas);
inline std::vector<Rect> ChangedAreas(const std::uint8_t* before, const std::uint8_t* after) {
  std::vector<Rect> areas;
  ChangedAreas(before, after, areas);
  return areas;
}

// Copies the 320x200 frame `from` into `to` inside `areas` alone: with the
// areas ChangedAreas(to, from) found, `to` then equals `from`.
void CopyAreas(std::uint8_t* to, const std::uint8_t* from, const std::vector<Rect>& areas);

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
  void Scale(const std::uint8_t* pixels, const std::uint32_t* palette, void* out, int pitch) {
    ScaleAreas(pixels, palette, out, pitch, {{0, 0, 320, 200}});
  }
  // Writes only the part of the picture that the frame's `areas` reach and
  // returns the rectangles written, one for each area that reaches any of
  // the picture. `out` holds the picture of a frame, at this size and
  // palette, that differs from this one inside `areas` alone.
  std::vector<Rect> ScaleAreas(const std::uint8_t* pixels, const std::uint32_t* palette, void* out, int pitch,
                               const std::vector<Rect>& areas) {
    std::vector<Rect> drawn;
    ScaleAreas(pixels, palette, out, pitch, areas, drawn);
    return drawn;
  }
  // The same into `drawn`, whose room is kept from frame to frame.
  void ScaleAreas(const std::uint8_t* pixels, const std::uint32_t* palette, void* out, int pitch,
                  const std::vector<Rect>& areas, std::vector<Rect>& drawn);
  // The same rectangles, packed: each one's rows one after another in `out`,
  // the rectangles in turn, so that the writes run on through memory rather
  // than skip from row to row of a wide picture. False, with nothing drawn,
  // when they would take more than `room` pixels.
  bool ScaleAreasPacked(const std::uint8_t* pixels, const std::uint32_t* palette, std::uint32_t* out,
                        std::size_t room, const std::vector<Rect>& areas, std::vector<Rect>& drawn);

 private:
  // An output row (or column) blends two neighbouring frame rows; `weight` of
  // 256 is all of `b`.
  struct Tap {
    std::uint16_t a, b, weight;
  };
  static std::vector<Tap> Taps(int size, int frameSize);
  // The output lines [first[a], last[b]) read frame lines `a` to `b`: for
  // each frame line, the first output line that reads it or a later one, and
  // the first output line past those that read it or an earlier one.
  struct Reach {
    std::vector<std::uint16_t> first, last;
  };
  static Reach ReachOf(const std::vector<Tap>& taps, int frameSize);
  void ScaleRow(const std::uint32_t* line, std::uint32_t* out, int first, int last) const;
  // The output that reads the frame's `area`; empty when none does.
  Rect Reached(const Rect& area) const;
  // Draws the output rectangle `r`, its top left pixel at `origin` and its
  // rows `pitch` bytes apart.
  void Draw(const Rect& r, const std::uint8_t* pixels, const std::uint32_t* palette, std::uint8_t* origin,
            std::size_t pitch);

  std::vector<Tap> columns_, rows_;
  Reach columnReach_, rowReach_;
  int columnFactor_ = 0;              // whole factor when every column is a plain copy, else 0
  std::vector<std::uint32_t> colours_;  // two frame rows an area reads, in colours
  std::vector<std::uint32_t> line_;     // two frame rows blended
  std::vector<std::uint32_t> row_;   // an output row
};
