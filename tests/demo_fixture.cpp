/*
 * Puts the demo's global state back to a fixed start between tests: vertices as loaded, other
 * tables zeroed, pointers null, plain stages selected, the heap set up again, and no host or port
 * watcher.
 */
#include "tests/demo_fixture.h"

#include <vector>

#include "driver/stages.h"
#include "platform/video.h"

namespace {

// ModelVertices as loaded, before any test scales it.
const std::vector<Vec3> kLoadedVertices(ModelVertices, ModelVertices + kVertexCount);

// Takes the table by reference, so sizeof is the whole array's size.
template <typename T>
void Zero(T& table) {
  std::memset(&table, 0, sizeof table);
}

}  // namespace

void ResetDemoState() {
  std::memcpy(ModelVertices, kLoadedVertices.data(), sizeof ModelVertices);
  ScreenBuffer = LightMap = ScreenSeg = MapSeg = nullptr;
  FontPtr = nullptr;
  FrameCount = AngleX = AngleY = AngleZ = LoopIndex = 0;
  CenterX = CenterY = EyeZ = 0;
  Zero(CosTable);
  Zero(SinTable);
  Zero(ViewVertices);
  Zero(ViewFaceNormals);
  Zero(FaceVisible);
  Zero(VertexNormals);
  Zero(DepthKey);
  Zero(DrawOrder);
  Zero(FaceNormals);
  Zero(VertexFaces);
  Zero(Rotation);
  UsePlainStages();
  HeapInit(kDefaultHeapBytes);
  KeyboardClear();
  SetHost(nullptr);
  WatchPortWrites(nullptr);
}
