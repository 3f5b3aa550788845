// One whole frame of the loop, headless and without captures, and its stages.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "driver/demo.h"
#include "driver/face_pass.h"
#include "driver/scene_state.h"
#include "driver/vertex_transform.h"
#include "geometry/depth_order.h"
#include "geometry/normals.h"
#include "overlay/text_overlay.h"
#include "platform/heap.h"
#include "platform/video.h"
#include "raster/display.h"

namespace {

// Starts the demo once and runs it into its light-mapped frames.
void Prepare() {
  static bool started = false;
  if (started) return;
  started = true;
  HeapInit(kDefaultHeapBytes);
  StartUp();
  for (int i = 0; i < 10; ++i) RunFrame();
}

void WholeFrame(benchmark::State& state) {
  Prepare();
  for (auto _ : state) RunFrame();
}

void FillPlusCopy(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    FillBuffer(ScreenBuffer, kFrameBytes, 15);
    CopyBuffer(ScreenBuffer, GraphicsMemory(), kFrameBytes);
    benchmark::ClobberMemory();
  }
}

void Overlay(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    DrawOverlay();
    benchmark::ClobberMemory();
  }
}

void VertexTransform(benchmark::State& state) {
  Prepare();
  for (auto _ : state) TransformVertices();
}

void FacePassWithoutDrawing(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    TurnFaceNormals();
    ComputeVertexNormals();
  }
}

void Sort(benchmark::State& state) {
  Prepare();
  for (auto _ : state) SortFaces();
}

void Drawing(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    DrawFaces();
    benchmark::ClobberMemory();
  }
}

}  // namespace

double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// Medians over repetitions, so that one noisy run does not decide, and the
// fastest repetition, the least disturbed by other work on the machine.
#define TORUS_BENCHMARK(name) \
  BENCHMARK(name)->Repetitions(9)->ReportAggregatesOnly(true)->ComputeStatistics("min", Fastest)
TORUS_BENCHMARK(WholeFrame);
TORUS_BENCHMARK(FillPlusCopy);
TORUS_BENCHMARK(VertexTransform);
TORUS_BENCHMARK(FacePassWithoutDrawing);
TORUS_BENCHMARK(Sort);
TORUS_BENCHMARK(Drawing);
TORUS_BENCHMARK(Overlay);

BENCHMARK_MAIN();
