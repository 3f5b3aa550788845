/*
 * Holds the table through which RunFrame and FacePass call their stages, initially the plain ones.
 */
#include "driver/stages.h"

#include "driver/face_pass.h"
#include "driver/vertex_transform.h"
#include "geometry/depth_order.h"
#include "geometry/normals.h"
#include "raster/triangle.h"

namespace {

// Filled by position, so the order must follow DemoStages' fields.
constexpr DemoStages kPlainStages = {TransformVertices, TurnFaceNormals, ComputeVertexNormals,
                                     SortFaces,         DrawFaces,       DrawTriangle};

}  // namespace

DemoStages Stages = kPlainStages;

void UsePlainStages() { Stages = kPlainStages; }
