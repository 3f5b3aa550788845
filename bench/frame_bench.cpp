// One whole frame of the loop, headless and without captures, and its stages.
#include <benchmark/benchmark.h>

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

// Medians over repetitions, so that one noisy run does not decide.
BENCHMARK(WholeFrame)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(FillPlusCopy)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(VertexTransform)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(FacePassWithoutDrawing)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(Sort)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(Drawing)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(Overlay)->Repetitions(9)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
