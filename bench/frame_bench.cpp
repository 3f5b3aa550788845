// The frame of the loop, headless and without captures, its stages, and the
// start-up. Each stage is timed at one fixed pose and along the real sequence
// of poses (a whole frame of the loop runs, untimed, before each timed stage),
// so that no figure holds for one pose alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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

// ModelVertices as loaded: StartUp scales them in place.
const std::vector<Vec3> kLoadedVertices(ModelVertices, ModelVertices + kVertexCount);

void StartAfresh() {
  std::memcpy(ModelVertices, kLoadedVertices.data(), sizeof ModelVertices);
  std::memset(FaceNormals, 0, sizeof FaceNormals);
  FrameCount = 0;
  HeapInit(kDefaultHeapBytes);
  StartUp();
}

// Starts the demo and runs it into its light-mapped frames.
void Prepare() {
  StartAfresh();
  for (int i = 0; i < 10; ++i) RunFrame();
}

enum Pose { kFixed, kMoving };

// Times `stage` alone; along the sequence a whole frame runs before each.
template <typename Stage>
void TimeStage(benchmark::State& state, Stage stage) {
  Prepare();
  const bool moving = state.range(0) == kMoving;
  for (auto _ : state) {
    if (moving) RunFrame();
    const auto start = std::chrono::steady_clock::now();
    stage();
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// The frame of the loop advances the pose itself: this is the sequence.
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
  TimeStage(state, [] { DrawOverlay(); });
}

void VertexTransform(benchmark::State& state) {
  TimeStage(state, [] { TransformVertices(); });
}

void FacePassWithoutDrawing(benchmark::State& state) {
  TimeStage(state, [] {
    TurnFaceNormals();
    ComputeVertexNormals();
  });
}

void Sort(benchmark::State& state) {
  TimeStage(state, [] { SortFaces(); });
}

void Drawing(benchmark::State& state) {
  TimeStage(state, [] { DrawFaces(); });
}

// From the machine's start to the first frame shown: heap, tables, light map,
// palette, adjacency, then frame 1.
void StartUpToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    StartAfresh();
    RunFrame();
    benchmark::ClobberMemory();
  }
}

double Minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Medians and minima over repetitions: other work on the machine only ever
// adds time, so the minimum is the steadier figure on a busy machine.
void Repeated(benchmark::internal::Benchmark* b) {
  b->Repetitions(9)->ReportAggregatesOnly(true)->ComputeStatistics("min", Minimum);
}

// Along the sequence the untimed frames dominate the run, so the count is
// fixed: ten turns of the 120 poses.
void AtFixedPose(benchmark::internal::Benchmark* b) {
  Repeated(b);
  b->ArgName("moving")->Arg(kFixed)->UseManualTime();
}
void AlongTheSequence(benchmark::internal::Benchmark* b) {
  Repeated(b);
  b->ArgName("moving")->Arg(kMoving)->UseManualTime()->Iterations(1200);
}

}  // namespace

BENCHMARK(WholeFrame)->Apply(Repeated);
BENCHMARK(FillPlusCopy)->Apply(Repeated);
BENCHMARK(VertexTransform)->Apply(AtFixedPose);
BENCHMARK(VertexTransform)->Apply(AlongTheSequence);
BENCHMARK(FacePassWithoutDrawing)->Apply(AtFixedPose);
BENCHMARK(FacePassWithoutDrawing)->Apply(AlongTheSequence);
BENCHMARK(Sort)->Apply(AtFixedPose);
BENCHMARK(Sort)->Apply(AlongTheSequence);
BENCHMARK(Drawing)->Apply(AtFixedPose);
BENCHMARK(Drawing)->Apply(AlongTheSequence);
BENCHMARK(Overlay)->Apply(AtFixedPose);
BENCHMARK(Overlay)->Apply(AlongTheSequence);
BENCHMARK(StartUpToFirstFrame)->Apply(Repeated)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
