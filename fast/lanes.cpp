/*
 * Defines the distance cap; lowering it only leaves more lanes undecided.
 */
#include "fast/lanes.h"

const Doubles2 kDistanceCap = {2048, 2048};
