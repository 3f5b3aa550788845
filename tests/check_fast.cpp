// The checker between the demo's stages and their fast twins: for each twin
// that applies to this build, the twin and its plain stage start from the
// same memory and must leave the same tables, the same LoopIndex and the
// same run-time error. The memory comes from every frame the demo can show
// (the list of reference/every-frame.json), each stage alone and all of them
// in a chain, and from random and adversarial tables.
//
// Usage: check_fast [--quick] [--seed N] [--cases N] [--bench] [FRAME-LIST]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "driver/face_pass.h"
#include "driver/stages.h"
#include "driver/vertex_transform.h"
#include "fast/stages.h"
#include "geometry/depth_order.h"
#include "geometry/normals.h"
#include "overlay/text_overlay.h"
#include "platform/heap.h"
#include "raster/display.h"
#include "raster/triangle.h"
#include "scene/scene_state.h"
#include "scene/stages.h"
#include "tests/check_fast_inputs.h"
#include "tests/check_fast_memory.h"

namespace {

// The triangle stage is checked through the plain draw loop, with the
// triangle of the stage table one or the other; a random triangle alone.
void PlainTriangles() {
  Stages.drawTriangle = DrawTriangle;
  DrawFaces();
}
void FastTriangles() {
  Stages.drawTriangle = FastDrawTriangle;
  DrawFaces();
  Stages.drawTriangle = DrawTriangle;
}
TriangleInput triangle;
void DrawTriangleInput(decltype(DemoStages::drawTriangle) draw) {
  const auto& c = triangle.c;
  draw(c[0][0], c[0][1], c[0][2], c[0][3], c[1][0], c[1][1], c[1][2], c[1][3], c[2][0], c[2][1], c[2][2], c[2][3],
       triangle.colourBase);
}
void PlainTriangle() { DrawTriangleInput(DrawTriangle); }
void FastTriangle() { DrawTriangleInput(FastDrawTriangle); }
void RandomTriangleInput(std::mt19937_64& random) { triangle = RandomTriangle(random); }

// One pair, in the order of a frame (that of kFastStages).
struct Pair {
  void (*plain)();
  void (*fast)();
  void (*plainAlone)();  // on random memory
  void (*fastAlone)();
  void (*randomInputs)(std::mt19937_64&);
  bool readsCaches;  // also checked with the caches its fast predecessors leave
};
const Pair kPairs[] = {
    {TransformVertices, FastTransformVertices, TransformVertices, FastTransformVertices, RandomTransformInputs, false},
    {TurnFaceNormals, FastTurnFaceNormals, TurnFaceNormals, FastTurnFaceNormals, RandomTurnInputs, false},
    {ComputeVertexNormals, FastComputeVertexNormals, ComputeVertexNormals, FastComputeVertexNormals,
     RandomVertexNormalInputs, true},
    {SortFaces, FastSortFaces, SortFaces, FastSortFaces, RandomDepthInputs, false},
    {DrawFaces, FastDrawFaces, DrawFaces, FastDrawFaces, RandomCornerInputs, true},
    {PlainTriangles, FastTriangles, PlainTriangle, FastTriangle, RandomTriangleInput, false},
};
constexpr int kStageCount = int(std::size(kPairs));
static_assert(std::size(kFastStages) == std::size(kPairs));

// Large enough to keep off the stack.
struct Memories {
  Memory start, before[kStageCount], after[kStageCount], fast;
};
std::unique_ptr<Memories> memories = std::make_unique<Memories>();

int failures = 0;
int reported[kStageCount] = {};
// Per stage, how often the plain stage ended in each run-time error.
std::map<int, int> errors[kStageCount];

// Runs the pair from `before` (left in place) and compares; `where` names the input.
void Compare(int stage, void (*plain)(), void (*fast)(), bool handOver, const std::string& where) {
  Memories& m = *memories;
  Restore(m.before[stage]);
  handOver ? HandOverCaches() : PoisonCaches();
  const Outcome p = RunCaught(plain);
  if (p.error != 0) ++errors[stage][p.error];
  Save(m.after[stage]);
  Restore(m.before[stage]);
  handOver ? HandOverCaches() : PoisonCaches();
  const Outcome f = RunCaught(fast);
  Save(m.fast);
  const std::string difference = FirstDifference(m.after[stage], m.fast);
  if (p.error == f.error && difference.empty()) return;
  ++failures;
  if (reported[stage]++ >= 3) return;
  std::fprintf(stderr, "MISMATCH %s, %s%s: plain error %d, fast error %d, %s\n", kFastStages[stage].name,
               where.c_str(), handOver ? " (caches handed over)" : "", p.error, f.error,
               difference.empty() ? "the same memory" : ("first difference in " + difference).c_str());
}

// The state at the start of frame n: FrameCount and the angles of the frame
// before it, and the face normals its epoch turns (computed, as in the demo,
// in frame 65536k + 1).
void StartFrame(std::uint64_t n) {
  static std::uint64_t epoch = ~std::uint64_t(0);
  const std::uint64_t k = n == 1 ? 0 : (n - 2) / 65536;
  if (n == 1) {
    std::memset(FaceNormals, 0, sizeof FaceNormals);
    epoch = ~std::uint64_t(0);
  } else if (k != epoch) {
    UsePlainStages();
    FrameCount = 0;
    AngleX = AngleY = AngleZ = std::uint16_t(3 * 65536 * k % 360);
    RunFrame();
    epoch = k;
  }
  FrameCount = std::uint16_t((n - 1) % 65536);
  AngleX = AngleY = AngleZ = std::uint16_t(3 * (n - 1) % 360);
}

// Frame n's stages, each alone and then all fast in a chain.
void CheckFrame(std::uint64_t n) {
  Memories& m = *memories;
  StartFrame(n);
  UsePlainStages();
  FillBuffer(ScreenBuffer, kFrameBytes, 15);
  DrawOverlay();
  AdvanceAngles();
  Save(m.start);
  // The plain chain, with the memory before and after every stage.
  for (int s = 0; s < kStageCount - 1; ++s) {
    if (s == 2 && FrameCount == 1) ComputeFaceNormals();  // between the turn and the vertex normals
    Save(m.before[s]);
    kPairs[s].plain();
    Save(m.after[s]);
  }
  // The triangles are those of the draw loop.
  m.before[kStageCount - 1] = m.before[kStageCount - 2];
  const std::string where = "frame " + std::to_string(n);
  for (int s = 0; s < kStageCount; ++s) {
    if (kFastStages[s].applies) Compare(s, kPairs[s].plain, kPairs[s].fast, false, where);
  }
  // The chain of the program's stages, their caches handed on.
  Restore(m.start);
  ChooseStages(false);
  for (int s = 0; s < kStageCount - 1; ++s) {
    if (s == 2 && FrameCount == 1) ComputeFaceNormals();
    void (*const stage[])() = {Stages.transformVertices, Stages.turnFaceNormals, Stages.computeVertexNormals,
                               Stages.sortFaces, Stages.drawFaces};
    const Outcome o = RunCaught(stage[s]);
    Save(m.fast);
    const std::string difference = FirstDifference(m.after[s], m.fast);
    if (o.error == 0 && difference.empty()) continue;
    ++failures;
    std::fprintf(stderr, "MISMATCH the program's stages in a chain, %s after %s: error %d, %s\n", where.c_str(),
                 kFastStages[s].name, o.error, difference.c_str());
    break;
  }
  UsePlainStages();
}

void CheckRandom(int stage, int cases, std::uint64_t seed) {
  Memories& m = *memories;
  const Pair& pair = kPairs[stage];
  std::mt19937_64 random(seed * 131 + std::uint64_t(stage));
  for (int c = 0; c < cases; ++c) {
    Restore(m.start);
    pair.randomInputs(random);
    Save(m.before[stage]);
    const std::string where = "random case " + std::to_string(c);
    Compare(stage, pair.plainAlone, pair.fastAlone, false, where);
    if (pair.readsCaches) Compare(stage, pair.plainAlone, pair.fastAlone, true, where);
  }
}

// The triangles a draw loop draws.
std::vector<TriangleInput> drawn;
void RecordTriangle(std::int16_t x0, std::int16_t y0, std::int16_t u0, std::int16_t v0, std::int16_t x1,
                    std::int16_t y1, std::int16_t u1, std::int16_t v1, std::int16_t x2, std::int16_t y2,
                    std::int16_t u2, std::int16_t v2, std::uint8_t colourBase) {
  drawn.push_back({{{x0, y0, u0, v0}, {x1, y1, u1, v1}, {x2, y2, u2, v2}}, colourBase});
}
void DrawRecordedTriangles(decltype(DemoStages::drawTriangle) draw) {
  for (const TriangleInput& t : drawn) {
    triangle = t;
    DrawTriangleInput(draw);
  }
}

// Nanoseconds per call of each over frames 2 to 121, their caches handed
// over: the draw loops with the fast triangle, the triangles one by one.
void Bench() {
  Memories& m = *memories;
  std::fprintf(stderr, "%-18s %12s %12s %9s\n", "stage", "plain ns", "fast ns", "speed-up");
  constexpr int kRepeats = 20;
  for (int s = 0; s < kStageCount; ++s) {
    const bool triangles = s == kStageCount - 1;
    double seconds[2] = {};
    long calls = 0;
    for (std::uint64_t n = 2; n <= 121; ++n) {
      CheckFrame(n);  // leaves before[] for frame n
      if (triangles) {
        Restore(m.before[s]);
        drawn.clear();
        Stages.drawTriangle = RecordTriangle;
        DrawFaces();
        UsePlainStages();
      }
      for (int way = 0; way < 2; ++way) {
        Restore(m.before[s]);
        HandOverCaches();
        Stages.drawTriangle = FastDrawTriangle;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < kRepeats; ++r) {
          if (triangles) {
            DrawRecordedTriangles(way == 0 ? DrawTriangle : FastDrawTriangle);
          } else {
            (way == 0 ? kPairs[s].plain : kPairs[s].fast)();
          }
        }
        seconds[way] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        UsePlainStages();
      }
      calls += kRepeats * (triangles ? long(drawn.size()) : 1);
    }
    const double plain = seconds[0] / double(calls) * 1e9, fast = seconds[1] / double(calls) * 1e9;
    std::fprintf(stderr, "%-18s %12.0f %12.0f %8.2fx\n", kFastStages[s].name, plain, fast, plain / fast);
  }
}

// The frame CheckListedFrame checks, and the run that starts the demo.
std::uint64_t listedFrame = 0;
void CheckListedFrame() { CheckFrame(listedFrame); }
void StartDemo() {
  HeapInit(kDefaultHeapBytes);
  StartUp();
}

// A run-time error outside the stages compared: the demo itself fails here.
bool Failed(const Outcome& o, const char* where) {
  if (o.error == 0) return false;
  std::fprintf(stderr, "check_fast: FAILED, run-time error %d %s\n", o.error, where);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, bench = false;
  std::uint64_t seed = std::random_device{}();
  int cases = -1;
  std::string list = TORUSDEMO_TEST_DATA "/reference/every-frame.json";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      quick = true;
    } else if (a == "--bench") {
      bench = true;
    } else if (a == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--cases" && i + 1 < argc) {
      cases = std::atoi(argv[++i]);
    } else if (!a.empty() && a[0] != '-') {
      list = a;
    } else {
      std::fprintf(stderr, "usage: check_fast [--quick] [--seed N] [--cases N] [--bench] [FRAME-LIST]\n");
      return 2;
    }
  }
  if (cases < 0) cases = quick ? 300 : 20000;
  std::ifstream file(list);
  const nlohmann::json frames = nlohmann::json::parse(file, nullptr, false);
  if (frames.is_discarded() || !frames.contains("frames")) {
    std::fprintf(stderr, "check_fast: cannot read the frame list %s\n", list.c_str());
    return 2;
  }
  std::vector<std::uint64_t> numbers;
  for (const auto& [key, hash] : frames["frames"].items()) numbers.push_back(std::stoull(key));
  std::sort(numbers.begin(), numbers.end());

  CatchRuntimeErrors();
  if (Failed(RunCaught(StartDemo), "at start-up")) return 1;
  std::fprintf(stderr, "check_fast: seed %llu (repeat with --seed %llu)\n", (unsigned long long)seed,
               (unsigned long long)seed);
  for (const FastStage& stage : kFastStages) {
    if (!stage.applies) std::fprintf(stderr, "check_fast: %s: no fast twin in this build\n", stage.name);
  }
  if (bench) {
    if (Failed(RunCaught(Bench), "in the frames timed")) return 1;
    return failures == 0 ? 0 : 1;
  }
  for (const std::uint64_t n : numbers) {
    listedFrame = n;
    if (Failed(RunCaught(CheckListedFrame), ("in frame " + std::to_string(n)).c_str())) return 1;
  }
  std::fprintf(stderr, "check_fast: %zu frames\n", numbers.size());
  for (int s = 0; s < kStageCount; ++s) {
    if (kFastStages[s].applies) CheckRandom(s, cases, seed);
  }
  std::fprintf(stderr, "check_fast: %d random cases per stage\n", cases);
  for (int s = 0; s < kStageCount; ++s) {
    if (!kFastStages[s].applies) continue;
    std::string ended;
    for (const auto& [code, count] : errors[s]) ended += " " + std::to_string(count) + " x " + std::to_string(code);
    std::fprintf(stderr, "  %-18s runs ending in a run-time error:%s\n", kFastStages[s].name,
                 ended.empty() ? " none" : ended.c_str());
  }
  if (failures != 0) {
    std::fprintf(stderr, "check_fast: FAILED, %d mismatches (seed %llu)\n", failures, (unsigned long long)seed);
    return 1;
  }
  std::fprintf(stderr, "check_fast: every fast stage equals its plain stage\n");
  return 0;
}
