// Whether this build runs the fast twins that work in doubles: they need
// doubles that round to double and little-endian words, so elsewhere (i386's
// x87, s390x) the plain stages run and the tests of those twins stand down.
#pragma once

#include <cstring>

#include "fast/stages.h"

inline bool FastDoublesApply() {
  for (const FastStage& stage : kFastStages) {
    if (std::strcmp(stage.name, "vertex transform") == 0) return stage.applies;
  }
  return false;
}

constexpr const char* kNoFastDoubles = "the fast twins in doubles do not run in this build";
