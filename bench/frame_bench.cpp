// The frame of the loop, headless and without captures, its stages, and the
// start-up. Each stage is timed at one fixed pose and along the real sequence
// of poses (within the loop's own frames), so that no figure holds for one
// pose alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/demo.h"
#include "driver/face_pass.h"
#include "driver/vertex_transform.h"
#include "fast/stages.h"
#include "geometry/depth_order.h"
#include "geometry/normals.h"
#include "overlay/text_overlay.h"
#include "platform/heap.h"
#include "platform/video.h"
#include "raster/display.h"
#include "scene/scene_state.h"
#include "scene/stages.h"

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

// The steps of RunFrame that are timed on their own.
enum Step { kOverlay, kTransform, kNormals, kSort, kDrawing };

// One frame of the loop, RunFrame's steps one after another, with `timed`
// timed: along the sequence each step then meets each pose once, as in the
// loop. (Running a step again on a pose it has just seen would let the
// branch predictor replay the first run.)
double TimedFrame(Step timed) {
  double seconds = 0;
  const auto run = [&](Step step, auto&& body) {
    if (step != timed) return body();
    const auto start = std::chrono::steady_clock::now();
    body();
    benchmark::ClobberMemory();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  FillBuffer(ScreenBuffer, kFrameBytes, 15);
  run(kOverlay, [] { DrawOverlay(); });
  AdvanceAngles();
  run(kTransform, [] { Stages.transformVertices(); });
  run(kNormals, [] {
    Stages.turnFaceNormals();
    if (FrameCount == 1) ComputeFaceNormals();
    Stages.computeVertexNormals();
  });
  run(kSort, [] { Stages.sortFaces(); });
  run(kDrawing, [] { Stages.drawFaces(); });
  CopyBuffer(ScreenBuffer, GraphicsMemory(), kFrameBytes);
  return seconds;
}

// TimedFrame must stay RunFrame step for step: a few frames of each from the
// start must leave the same frame and order.
bool TimedFrameIsTheLoopsFrame() {
  std::vector<std::uint8_t> frames[2];
  for (int way = 0; way < 2; ++way) {
    StartAfresh();
    for (int i = 0; i < 130; ++i) way == 0 ? RunFrame() : void(TimedFrame(kDrawing));
    frames[way].assign(ScreenBuffer, ScreenBuffer + kFrameBytes);
    frames[way].insert(frames[way].end(), DrawOrder, DrawOrder + kFaceCount);
  }
  return frames[0] == frames[1];
}

// Times one step: at the fixed pose the step runs again and again on the
// same input; along the sequence it is timed within the loop's frames.
template <typename Body>
void TimeStage(benchmark::State& state, Step step, Body body) {
  const bool moving = state.range(0) == kMoving;
  if (moving && !TimedFrameIsTheLoopsFrame()) {
    state.SkipWithError("the timed frame no longer runs RunFrame's steps");
    return;
  }
  Prepare();
  for (auto _ : state) {
    if (moving) {
      state.SetIterationTime(TimedFrame(step));
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    body();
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
  TimeStage(state, kOverlay, [] { DrawOverlay(); });
}

void VertexTransform(benchmark::State& state) {
  TimeStage(state, kTransform, [] { Stages.transformVertices(); });
}

void FacePassWithoutDrawing(benchmark::State& state) {
  TimeStage(state, kNormals, [] {
    Stages.turnFaceNormals();
    Stages.computeVertexNormals();
  });
}

void Sort(benchmark::State& state) {
  TimeStage(state, kSort, [] { Stages.sortFaces(); });
}

void Drawing(benchmark::State& state) {
  TimeStage(state, kDrawing, [] { Stages.drawFaces(); });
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

// --plain times the demo as written; by default the program's stages.
int main(int argc, char** argv) {
  bool plain = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plain") == 0) {
      plain = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  ChooseStages(plain);
  std::printf("stages: %s", StageReport(plain).c_str());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
