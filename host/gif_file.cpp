#include "host/gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/colour.h"
#include "host/output_file.h"
#include "platform/video.h"

namespace {

constexpr int kPixels = kScreenWidth * kScreenHeight;
constexpr int kDacBytes = 256 * 3;

// The time at which frame `k` ends, in whole hundredths, rounded to nearest:
// each delay is the difference of two of these, so the delays alternate and
// never drift from the pace.
std::uint64_t EndOfFrame(std::uint64_t k, int fps) {
  return (200 * k + std::uint64_t(fps)) / (2 * std::uint64_t(fps));
}

ColorMapObject* MakeColourMap(const std::uint8_t* dac6) {
  static_assert(sizeof(GifColorType) == 3);
  GifColorType colours[256];
  const Palette8 rgb = Dac6To8Palette(dac6);
  std::memcpy(colours, rgb.data(), sizeof colours);
  return GifMakeMapObject(256, colours);
}

// giflib's output function: every byte goes through the OutputFile.
int WriteBytes(GifFileType* gif, const GifByteType* data, int length) {
  return static_cast<OutputFile*>(gif->UserData)->Write(data, std::size_t(length)) ? length : 0;
}

struct Box {
  int left, top, width, height;
};

// The smallest rectangle holding every pixel that differs from the previous
// frame; a single pixel when nothing changed (the frame still carries a delay).
Box ChangedBox(const std::uint8_t* a, const std::uint8_t* b) {
  int left = kScreenWidth, right = -1, top = kScreenHeight, bottom = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* ra = a + y * kScreenWidth;
    const std::uint8_t* rb = b + y * kScreenWidth;
    if (std::memcmp(ra, rb, kScreenWidth) == 0) continue;
    top = std::min(top, y);
    bottom = y;
    int x0 = 0, x1 = kScreenWidth - 1;
    while (ra[x0] == rb[x0]) ++x0;
    while (ra[x1] == rb[x1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  if (bottom < 0) return {0, 0, 1, 1};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

int GifFramesPerSecond(int pace) { return pace > 0 ? pace : kRefreshRate; }

struct GifRecorder::State {
  std::string path;
  std::string option;
  OutputFile file;
  int fps = kRefreshRate;
  GifFileType* gif = nullptr;
  std::uint64_t frames = 0;
  bool written = false;
  std::string failure;  // the first error; every later call repeats it
  std::uint8_t globalDac[kDacBytes] = {};
  std::uint8_t previousDac[kDacBytes] = {};
  std::vector<std::uint8_t> previous = std::vector<std::uint8_t>(kPixels);
  std::vector<std::uint8_t> line = std::vector<std::uint8_t>(kScreenWidth);

  ~State() { Close(); }

  void Close() {
    if (gif) {
      int err = 0;
      EGifCloseFile(gif, &err);
      gif = nullptr;
    }
    file.Abandon();
  }

  // Records the first failure: the file's own (a failed write) or giflib's.
  bool Fail(const std::string& reason, std::string& error) {
    if (failure.empty()) {
      // A failed write is the file's to tell; anything else is giflib's.
      failure = file.Error().empty() ? "cannot write " + path + ": " + reason : file.Error();
    }
    error = failure;
    Close();
    return false;
  }

  static std::string GifError(int code) {
    return GifErrorString(code) ? GifErrorString(code) : "giflib error";
  }

  // Creates the file with the first frame's colours as the global colour map
  // and the loop-forever extension.
  bool Start(const std::uint8_t* dac6, std::string& error) {
    if (!file.Open(path, option)) return Fail("", error);
    int err = 0;
    gif = EGifOpen(&file, WriteBytes, &err);
    if (!gif) return Fail(GifError(err), error);
    EGifSetGifVersion(gif, true);
    std::memcpy(globalDac, dac6, kDacBytes);
    ColorMapObject* map = MakeColourMap(dac6);
    const int screen = EGifPutScreenDesc(gif, kScreenWidth, kScreenHeight, 8, 0, map);
    GifFreeMapObject(map);
    if (screen == GIF_ERROR) return Fail(GifError(gif->Error), error);
    static const GifByteType kNetscape[] = "NETSCAPE2.0";
    static const GifByteType kLoopForever[] = {1, 0, 0};  // sub-block 1, count 0
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, kNetscape) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 3, kLoopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR) {
      return Fail(GifError(gif->Error), error);
    }
    return true;
  }

  bool PutDelay(std::string& error) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;  // later frames draw over this one
    gcb.UserInputFlag = false;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    gcb.DelayTime = int(EndOfFrame(frames + 1, fps) - EndOfFrame(frames, fps));
    GifByteType block[4];
    const auto size = EGifGCBToExtension(&gcb, block);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(size), block) == GIF_ERROR) {
      return Fail(GifError(gif->Error), error);
    }
    return true;
  }

  bool PutImage(const std::uint8_t* pixels, const std::uint8_t* dac6, std::string& error) {
    // With the same colours as the frame before, only the changed rectangle
    // is stored; the rest of the picture stays from earlier frames.
    const bool sameColours = frames > 0 && std::memcmp(dac6, previousDac, kDacBytes) == 0;
    const Box box = sameColours ? ChangedBox(pixels, previous.data())
                                : Box{0, 0, kScreenWidth, kScreenHeight};
    ColorMapObject* local =
        std::memcmp(dac6, globalDac, kDacBytes) == 0 ? nullptr : MakeColourMap(dac6);
    if (!local && gif->Image.ColorMap) {
      // giflib forgets, rather than frees, the previous image's local map
      // when the next image has none.
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    const int desc = EGifPutImageDesc(gif, box.left, box.top, box.width, box.height, false, local);
    if (local) GifFreeMapObject(local);
    if (desc == GIF_ERROR) return Fail(GifError(gif->Error), error);
    for (int y = box.top; y < box.top + box.height; ++y) {
      // giflib masks the line in place, so it gets a copy.
      std::memcpy(line.data(), pixels + y * kScreenWidth + box.left, std::size_t(box.width));
      if (EGifPutLine(gif, line.data(), box.width) == GIF_ERROR) {
        return Fail(GifError(gif->Error), error);
      }
    }
    std::memcpy(previous.data(), pixels, kPixels);
    std::memcpy(previousDac, dac6, kDacBytes);
    return true;
  }
};

GifRecorder::GifRecorder(std::string path, std::string option, int framesPerSecond)
    : state_(std::make_unique<State>()) {
  state_->path = std::move(path);
  state_->option = std::move(option);
  state_->fps = GifFramesPerSecond(framesPerSecond);
}

GifRecorder::~GifRecorder() = default;

bool GifRecorder::AddFrame(const std::uint8_t* pixels, const std::uint8_t* dac6, std::string& error) {
  State& s = *state_;
  if (s.written) return s.Fail("frame added after the file was written", error);
  if (!s.failure.empty()) {
    error = s.failure;
    return false;
  }
  if (!s.gif && !s.Start(dac6, error)) return false;
  if (!s.PutDelay(error) || !s.PutImage(pixels, dac6, error)) return false;
  ++s.frames;
  return true;
}

bool GifRecorder::Finish(std::string& error) {
  State& s = *state_;
  if (s.written) return true;
  if (!s.failure.empty()) {
    error = s.failure;
    return false;
  }
  if (!s.gif) return s.Fail("it would hold no frame", error);
  int err = 0;
  const int closed = EGifCloseFile(s.gif, &err);
  s.gif = nullptr;
  if (closed == GIF_ERROR) return s.Fail(s.GifError(err), error);
  if (!s.file.Commit()) return s.Fail("", error);
  s.written = true;
  return true;
}
