// Drives single operations of the demo and its run-time into their fatal
// errors, so that tests can check the message and exit code of each as a
// real process. The demo's own data never fails this way.
//
// Usage: runtime_probe [--plain] OPERATION [FILE]; the demo's stages are the
// program's (its fast twins where they apply), or with --plain the stages as
// written.
#include <cstdio>
#include <cstring>

#include "fast/stages.h"
#include "geometry/vec3.h"
#include "host/output_file.h"
#include "platform/heap.h"
#include "platform/real6.h"
#include "platform/runtime_error.h"
#include "scene/scene_state.h"
#include "scene/stages.h"

namespace {

volatile int depth = 0;

[[gnu::noinline]] int Recurse(int n) {
  volatile char pad[4096];
  pad[0] = char(n);
  depth = depth + 1;
  if (n == -1) return 0;  // never: keeps the compiler from calling the recursion endless
  return Recurse(n + 1) + pad[0];
}

int Run(const char* name, const char* file) {
  if (!std::strcmp(name, "divide")) {
    // The eye on the vertex's own depth: the projection divides by zero.
    CosTable[0] = Real6FromInt(1);
    EyeZ = 0;
    ModelVertices[0] = Vec3{Real6FromInt(277), Real6FromInt(0), Real6FromInt(0)};
    Stages.transformVertices();
  } else if (!std::strcmp(name, "normalize-zero")) {
    Vec3 v{};
    VecNormalize(v, v);  // 0 / 0
  } else if (!std::strcmp(name, "store-overflow")) {
    Vec3 big{Real6FromInt(0), ToReal6(0x1p100L), ToReal6(0x1p100L)};
    Vec3 r;
    VecCross(r, big, Vec3{ToReal6(0x1p100L), Real6FromInt(0), Real6FromInt(0)});  // 2^200
  } else if (!std::strcmp(name, "round-extended")) {
    std::printf("%d\n", RoundExt(0x1p40L));
  } else if (!std::strcmp(name, "real6-multiply")) {
    const Real6 big = ToReal6(0x1p100L);
    Real6Mul(big, big);
  } else if (!std::strcmp(name, "round-real6")) {
    std::printf("%d\n", RoundReal6(ToReal6(0x1p31L)));
  } else if (!std::strcmp(name, "round-real6-low")) {
    std::printf("%d\n", RoundReal6(ToReal6(-0x1p31L - 0.5L)));  // rounds away from zero, to -2^31 - 1
  } else if (!std::strcmp(name, "draw-round-real6")) {
    // DrawOrder is all 0, so every slot holds face 0; its first corner lies
    // beyond 32 bits when the face is drawn.
    FaceVisible[0] = 1;
    ViewVertices[ModelFaces[0].corner[0]].x = ToReal6(0x1p31L);
    Stages.drawFaces();
  } else if (!std::strcmp(name, "draw-round-transformed")) {
    // The same corner from the transform, whose doubles the rounding takes:
    // 2^24 * 256 / (0 - -1) is 2^32 on the screen.
    CosTable[0] = Real6FromInt(1);
    EyeZ = -1;
    ModelVertices[ModelFaces[0].corner[0]] = Vec3{Real6FromInt(1 << 24), Real6FromInt(0), Real6FromInt(0)};
    Stages.transformVertices();
    Stages.computeVertexNormals();
    FaceVisible[0] = 1;
    Stages.drawFaces();
  } else if (!std::strcmp(name, "release-outside")) {
    static char outside[8];
    HeapRelease(outside, 8);
  } else if (!std::strcmp(name, "heap-full")) {
    HeapAllocate(60000);
    HeapAllocate(60000);
  } else if (!std::strcmp(name, "heap-full-writing") && file) {
    // The error comes while FILE is being written, its temporary open: the
    // clean-up the program installs must still remove it.
    OutputFile output;
    if (!output.Open(file, "--probe") || !output.Write("x", 1)) {
      std::fprintf(stderr, "%s\n", output.Error().c_str());
      return 98;
    }
    SetRuntimeErrorCleanup(CloseAndRemoveTemporaries);
    HeapAllocate(60000);
    HeapAllocate(60000);
  } else if (!std::strcmp(name, "stack")) {
    return Recurse(0);
  } else {
    std::fprintf(stderr, "unknown case %s\n", name);
    return 99;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool plain = argc > 1 && !std::strcmp(argv[1], "--plain");
  argc -= plain;
  argv += plain;
  if (argc != 2 && argc != 3) return 99;
  HeapInit(100000);
  InstallStackOverflowHandler();
  ChooseStages(plain);
  return Run(argv[1], argc == 3 ? argv[2] : nullptr);
}
