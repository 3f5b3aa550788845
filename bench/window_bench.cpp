// The window's own work for each frame on the CPU: finding what changed since
// the frame before and scaling that part to a 960x720 picture (the window of
// --scale 3), along the demo's real sequence of frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "driver/demo.h"
#include "host/colour.h"
#include "host/sharp_scaler.h"
#include "platform/heap.h"
#include "platform/video.h"

namespace {

constexpr int kFrameCount = 240;  // two turns of the torus
constexpr int kWidth = 960, kHeight = 720;

struct Sequence {
  std::vector<std::vector<std::uint8_t>> frames;
  std::uint32_t palette[256];
};

const Sequence& Frames() {
  static const Sequence sequence = [] {
    Sequence s;
    HeapInit(kDefaultHeapBytes);
    StartUp();
    for (int i = 0; i < 10; ++i) RunFrame();
    for (int i = 0; i < kFrameCount; ++i) {
      RunFrame();
      s.frames.emplace_back(GraphicsMemory(), GraphicsMemory() + kScreenWidth * kScreenHeight);
    }
    const Palette8 rgb = Dac6To8Palette(ColourRegisters());
    for (int i = 0; i < 256; ++i) {
      s.palette[i] = 0xff000000u | std::uint32_t(rgb[i * 3]) << 16 | std::uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    }
    return s;
  }();
  return sequence;
}

// What the window does for a frame: the changed areas, then their picture.
void ChangedPartOfEachFrame(benchmark::State& state) {
  const Sequence& s = Frames();
  std::vector<std::uint32_t> picture(std::size_t(kWidth) * kHeight);
  SharpScaler scaler;
  scaler.Resize(kWidth, kHeight);
  scaler.Scale(s.frames.back().data(), s.palette, picture.data(), kWidth * 4);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::uint8_t* before = s.frames[(i + kFrameCount - 1) % kFrameCount].data();
    const std::uint8_t* after = s.frames[i].data();
    const std::vector<Rect> areas = ChangedAreas(before, after);
    benchmark::DoNotOptimize(scaler.ScaleAreas(after, s.palette, picture.data(), kWidth * 4, areas));
    benchmark::ClobberMemory();
    i = (i + 1) % kFrameCount;
  }
}

// The same as the window meets it: after a frame's sleep at 70 frames a
// second, with the frame fresh from the demo and the copy of the frame shown
// kept up to date. The sleep leaves the caches cold (on a virtual machine,
// memory read again after 14 ms can come from main memory): the picture's
// rows, the tables and the code are fetched again each frame. `packed`: the
// parts drawn one after another, as the window on an X server sends them,
// rather than in place in the picture.
void ChangedPartAfterAFramesSleep(benchmark::State& state) {
  const bool packed = state.range(0) != 0;
  const Sequence& s = Frames();
  std::vector<std::uint32_t> picture(std::size_t(kWidth) * kHeight);
  std::vector<std::uint8_t> frame(s.frames.back()), shown(frame);
  SharpScaler scaler;
  scaler.Resize(kWidth, kHeight);
  scaler.Scale(shown.data(), s.palette, picture.data(), kWidth * 4);
  std::vector<Rect> areas, drawn;
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::microseconds(1'000'000 / 70));
    std::memcpy(frame.data(), s.frames[i].data(), frame.size());
    state.ResumeTiming();
    ChangedAreas(shown.data(), frame.data(), areas);
    if (packed) {
      scaler.ScaleAreasPacked(frame.data(), s.palette, picture.data(), picture.size(), areas, drawn);
    } else {
      scaler.ScaleAreas(frame.data(), s.palette, picture.data(), kWidth * 4, areas, drawn);
    }
    CopyAreas(shown.data(), frame.data(), areas);
    benchmark::DoNotOptimize(drawn.data());
    benchmark::ClobberMemory();
    i = (i + 1) % kFrameCount;
  }
}

void ChangedAreasOnly(benchmark::State& state) {
  const Sequence& s = Frames();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ChangedAreas(s.frames[(i + kFrameCount - 1) % kFrameCount].data(), s.frames[i].data()));
    i = (i + 1) % kFrameCount;
  }
}

void WholePicture(benchmark::State& state) {
  const Sequence& s = Frames();
  std::vector<std::uint32_t> picture(std::size_t(kWidth) * kHeight);
  SharpScaler scaler;
  scaler.Resize(kWidth, kHeight);
  std::size_t i = 0;
  for (auto _ : state) {
    scaler.Scale(s.frames[i].data(), s.palette, picture.data(), kWidth * 4);
    benchmark::ClobberMemory();
    i = (i + 1) % kFrameCount;
  }
}

double Minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void Repeated(benchmark::internal::Benchmark* b) {
  b->Repetitions(9)->ReportAggregatesOnly(true)->ComputeStatistics("min", Minimum)->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(ChangedPartOfEachFrame)->Apply(Repeated);
// A second of frames each time, the median of three.
BENCHMARK(ChangedPartAfterAFramesSleep)
    ->ArgName("packed")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(70)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ChangedAreasOnly)->Apply(Repeated);
BENCHMARK(WholePicture)->Apply(Repeated);

BENCHMARK_MAIN();
