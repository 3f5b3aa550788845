// Random and adversarial memory for each stage the checker compares: values
// next to the rounding halves of the Real6 store and of both integer
// roundings, sums that cancel, huge and tiny exponents, and values that make
// the stage fail with error 205 or 207 at a chosen point.
#pragma once

#include <cstdint>
#include <random>

// Fills the stage's inputs (and leaves the rest of the memory as it is).
void RandomTransformInputs(std::mt19937_64& random);
void RandomTurnInputs(std::mt19937_64& random);
void RandomVertexNormalInputs(std::mt19937_64& random);
void RandomDepthInputs(std::mt19937_64& random);
void RandomCornerInputs(std::mt19937_64& random);

// A triangle's corners and colour base.
struct TriangleInput {
  std::int16_t c[3][4];  // x, y, u, v
  std::uint8_t colourBase;
};
TriangleInput RandomTriangle(std::mt19937_64& random);
