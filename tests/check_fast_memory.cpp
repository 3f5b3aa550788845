/*
 * Moves the demo's global tables into and out of a Memory, names the first entry where two copies
 * differ, and turns a stage's run-time error into a number. CatchRuntimeErrors has to run before
 * RunCaught: it sends standard output into a pipe and installs a cleanup that throws, and
 * RunCaught catches the throw and reads the number from the pipe. Save and Restore leave the fast
 * stages' caches alone, so PoisonCaches or HandOverCaches has to set those for the tables in
 * place.
 */
#include "tests/check_fast_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fast/caches.h"
#include "platform/runtime_error.h"

namespace {

// Both sides share one type, so sizeof covers a whole array. A table held through a pointer needs
// memcpy with an explicit size instead, or only the address would be copied.
template <typename T>
void Copy(T& to, const T& from) {
  std::memcpy(&to, &from, sizeof to);
}

// The error's message goes to standard output, here a pipe that never
// blocks; its number is read back from there.
int messages = -1;

struct StageFailed {};

// Throwing from the cleanup unwinds back to RunCaught before the program can end.
void ThrowStageFailed() { throw StageFailed{}; }

// Returns -1 when the pipe is empty or the text doesn't begin with the expected words, so an
// unreadable message is never mistaken for 0, no error.
int ReadErrorNumber() {
  char text[256];
  const ssize_t n = read(messages, text, sizeof text - 1);
  if (n <= 0) return -1;
  text[n] = 0;
  int code = -1;
  if (std::sscanf(text, "Runtime error %d", &code) != 1) return -1;
  return code;
}

}  // namespace

void Save(Memory& m) {
  Copy(m.modelVertices, ModelVertices);
  Copy(m.cosTable, CosTable);
  Copy(m.sinTable, SinTable);
  m.frameCount = FrameCount;
  m.angleX = AngleX;
  m.angleY = AngleY;
  m.angleZ = AngleZ;
  m.loopIndex = LoopIndex;
  m.centerX = CenterX;
  m.centerY = CenterY;
  m.eyeZ = EyeZ;
  m.rotation = Rotation;
  Copy(m.viewVertices, ViewVertices);
  Copy(m.viewFaceNormals, ViewFaceNormals);
  Copy(m.vertexNormals, VertexNormals);
  Copy(m.faceNormals, FaceNormals);
  Copy(m.faceVisible, FaceVisible);
  Copy(m.drawOrder, DrawOrder);
  Copy(m.depthKey, DepthKey);
  Copy(m.vertexFaces, VertexFaces);
  // ScreenBuffer and LightMap are pointers, so the size comes from the Memory field; both must
  // already point to blocks at least that large.
  std::memcpy(m.screen, ScreenBuffer, sizeof m.screen);
  std::memcpy(m.lightMap, LightMap, sizeof m.lightMap);
}

void Restore(const Memory& m) {
  Copy(ModelVertices, m.modelVertices);
  Copy(CosTable, m.cosTable);
  Copy(SinTable, m.sinTable);
  FrameCount = m.frameCount;
  AngleX = m.angleX;
  AngleY = m.angleY;
  AngleZ = m.angleZ;
  LoopIndex = m.loopIndex;
  CenterX = m.centerX;
  CenterY = m.centerY;
  EyeZ = m.eyeZ;
  Rotation = m.rotation;
  Copy(ViewVertices, m.viewVertices);
  Copy(ViewFaceNormals, m.viewFaceNormals);
  Copy(VertexNormals, m.vertexNormals);
  Copy(FaceNormals, m.faceNormals);
  Copy(FaceVisible, m.faceVisible);
  Copy(DrawOrder, m.drawOrder);
  Copy(DepthKey, m.depthKey);
  Copy(VertexFaces, m.vertexFaces);
  std::memcpy(ScreenBuffer, m.screen, sizeof m.screen);
  std::memcpy(LightMap, m.lightMap, sizeof m.lightMap);
}

std::string FirstDifference(const Memory& a, const Memory& b) {
  // The entry of the first differing byte of a table of `size`-byte entries.
  const auto table = [](const char* name, const void* x, const void* y, std::size_t bytes, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(x);
    const auto* q = static_cast<const std::uint8_t*>(y);
    for (std::size_t i = 0; i < bytes; ++i) {
      // Dividing the byte offset by the entry size gives the index: with 2-byte entries, a first
      // difference at byte 7 reports entry 3.
      if (p[i] != q[i]) return std::string(name) + "[" + std::to_string(i / size) + "]";
    }
    return std::string();
  };
// Returns from FirstDifference itself, so the order of the rows below decides which table is
// reported when several differ.
#define TORUS_TABLE(field, name, entry) \
  if (auto d = table(name, &a.field, &b.field, sizeof a.field, entry); !d.empty()) return d
  TORUS_TABLE(modelVertices, "ModelVertices", sizeof(Vec3));
  TORUS_TABLE(cosTable, "CosTable", sizeof(Real6));
  TORUS_TABLE(sinTable, "SinTable", sizeof(Real6));
  TORUS_TABLE(frameCount, "FrameCount", 2);
  TORUS_TABLE(angleX, "AngleX", 2);
  TORUS_TABLE(angleY, "AngleY", 2);
  TORUS_TABLE(angleZ, "AngleZ", 2);
  TORUS_TABLE(loopIndex, "LoopIndex", 2);
  TORUS_TABLE(centerX, "CenterX", 4);
  TORUS_TABLE(centerY, "CenterY", 4);
  TORUS_TABLE(eyeZ, "EyeZ", 4);
  TORUS_TABLE(rotation, "the rotation's working values", sizeof(Real6));
  TORUS_TABLE(viewVertices, "ViewVertices", sizeof(Vec3));
  TORUS_TABLE(viewFaceNormals, "ViewFaceNormals", sizeof(Vec3));
  TORUS_TABLE(vertexNormals, "VertexNormals", sizeof(Vec3));
  TORUS_TABLE(faceNormals, "FaceNormals", sizeof(Vec3));
  TORUS_TABLE(faceVisible, "FaceVisible", 1);
  TORUS_TABLE(drawOrder, "DrawOrder", 1);
  TORUS_TABLE(depthKey, "DepthKey", 2);
  TORUS_TABLE(vertexFaces, "VertexFaces", kVertexFacesRow);
  TORUS_TABLE(screen, "the frame's byte", 1);
  TORUS_TABLE(lightMap, "LightMap", 1);
#undef TORUS_TABLE
  return std::string();
}

void CatchRuntimeErrors() {
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  // This process holds the write end too, so a blocking read of an empty pipe would wait forever.
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  // The checker's own report goes to standard error.
  dup2(ends[1], STDOUT_FILENO);
  close(ends[1]);
  messages = ends[0];
  SetRuntimeErrorCleanup(ThrowStageFailed);
}

Outcome RunCaught(void (*stage)()) {
  try {
    stage();
  } catch (const StageFailed&) {
    return {ReadErrorNumber()};
  }
  return {};
}

void PoisonCaches() {
  // Only the `from` copies are spoiled; the doubles keep their old values.
  std::memset(TurnedValues.from, 0xff, sizeof TurnedValues.from);
  std::memset(CornerDoubles.screenFrom, 0xff, sizeof CornerDoubles.screenFrom);
  std::memset(CornerDoubles.normalFrom, 0xff, sizeof CornerDoubles.normalFrom);
}

void HandOverCaches() {
  for (int f = 0; f < kFaceCount; ++f) {
    TurnedValues.x[f] = Real6ToDouble(ViewFaceNormals[f].x);
    TurnedValues.y[f] = Real6ToDouble(ViewFaceNormals[f].y);
    TurnedValues.z[f] = Real6ToDouble(ViewFaceNormals[f].z);
  }
  // Copied from the same contents the doubles were just made from; a table changed after this call
  // no longer matches its copy.
  Copy(TurnedValues.from, ViewFaceNormals);
  for (int v = 0; v < kVertexCount; ++v) {
    CornerDoubles.screenX[v] = Real6ToDouble(ViewVertices[v].x);
    CornerDoubles.screenY[v] = Real6ToDouble(ViewVertices[v].y);
    CornerDoubles.normal[v][0] = Real6ToDouble(VertexNormals[v].x);
    CornerDoubles.normal[v][1] = Real6ToDouble(VertexNormals[v].y);
  }
  // The copies take in z as well, though no double is made from it.
  Copy(CornerDoubles.screenFrom, ViewVertices);
  Copy(CornerDoubles.normalFrom, VertexNormals);
}
