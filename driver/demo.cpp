#include "driver/demo.h"

#include "driver/face_pass.h"
#include "geometry/torus_model.h"
#include "overlay/light_map.h"
#include "overlay/text_overlay.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "raster/display.h"
#include "scene/scene_state.h"
#include "scene/stages.h"

namespace {

// pi/180 rounded to the 64-bit significand of extended precision,
// 0.0174532925199432957691.
constexpr Extended kDegree = ExtendedConstant(0x8efa351294e9c8ae, -69);

void BuildAngleTables() {
  // The product is formed from the exact integer degree; only the store rounds.
  for (LoopIndex = 0;; ++LoopIndex) {
    CosTable[LoopIndex] = ToReal6(CosExt(Extended(LoopIndex) * kDegree));
    if (LoopIndex == 360) break;
  }
  for (LoopIndex = 0;; ++LoopIndex) {
    SinTable[LoopIndex] = ToReal6(SinExt(Extended(LoopIndex) * kDegree));
    if (LoopIndex == 360) break;
  }
}

void ScaleModel() {
  for (LoopIndex = 0;; ++LoopIndex) {
    Vec3& v = ModelVertices[LoopIndex];
    v.x = ToReal6(Widen(v.x) / Extended(4));
    v.y = ToReal6(Widen(v.y) / Extended(4));
    v.z = ToReal6(Widen(v.z) / Extended(4));
    if (LoopIndex == 95) break;
  }
}

void LoadPalette() {
  for (LoopIndex = 0;; ++LoopIndex) {  // every entry starts black
    SetPaletteEntry(std::uint8_t(LoopIndex), 0, 0, 0);
    if (LoopIndex == 255) break;
  }
  // Two schemes of two ramps each: blue to cyan, and red to yellow.
  for (LoopIndex = 0;; ++LoopIndex) {
    const auto i = std::uint8_t(LoopIndex);
    SetPaletteEntry(i, 0, 0, i);
    if (LoopIndex == 31) break;
  }
  for (LoopIndex = 0;; ++LoopIndex) {
    const auto i = std::uint8_t(LoopIndex);
    SetPaletteEntry(std::uint8_t(32 + i), 0, std::uint8_t(2 * i), std::uint8_t(32 + i));
    if (LoopIndex == 31) break;
  }
  for (LoopIndex = 0;; ++LoopIndex) {
    const auto i = std::uint8_t(LoopIndex);
    SetPaletteEntry(std::uint8_t(64 + i), i, 0, 0);
    if (LoopIndex == 31) break;
  }
  for (LoopIndex = 0;; ++LoopIndex) {
    const auto i = std::uint8_t(LoopIndex);
    SetPaletteEntry(std::uint8_t(96 + i), std::uint8_t(32 + i), std::uint8_t(2 * i), 0);
    if (LoopIndex == 31) break;
  }
}

}  // namespace

void AdvanceAngles() {
  FrameCount = std::uint16_t(FrameCount + 1);  // wraps from 65535 to 0
  AngleX = std::uint16_t(AngleX + 3);
  if (AngleX > 359) AngleX = 0;
  AngleY = std::uint16_t(AngleY + 3);
  if (AngleY > 359) AngleY = 0;
  AngleZ = std::uint16_t(AngleZ + 3);
  if (AngleZ > 359) AngleZ = 0;
}

void StartUp() {
  SetGraphicsMode();
  ScreenBuffer = static_cast<std::uint8_t*>(HeapAllocate(kFrameBytes));
  LightMap = static_cast<std::uint8_t*>(HeapAllocate(kLightMapRequest));
  ScaleModel();
  GetRomFont();
  EyeZ = -200;
  CenterX = 100;
  CenterY = 100;
  BuildAngleTables();
  AngleX = 0;
  AngleY = 0;
  AngleZ = 0;
  ScreenSeg = ScreenBuffer;
  MapSeg = LightMap;
  BuildLightMap();
  LoadPalette();
  BuildVertexFaces();
}

void RunFrame() {
  FillBuffer(ScreenBuffer, kFrameBytes, 15);
  // The text comes first; the torus never reaches it.
  DrawOverlay();
  AdvanceAngles();
  Stages.transformVertices();
  FacePass();
  CopyBuffer(ScreenBuffer, GraphicsMemory(), kFrameBytes);
}

void ShutDown() {
  HeapRelease(ScreenBuffer, kFrameBytes);
  HeapRelease(LightMap, kLightMapRequest);
  SetTextMode();
}

void DemoMain() {
  StartUp();
  // The poll follows the frame, so at least one frame is always shown; the
  // key that ends the loop stays in the keyboard buffer.
  do {
    RunFrame();
  } while (!KeyWaiting());
  ShutDown();
}
