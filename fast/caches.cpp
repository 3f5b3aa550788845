/*
 * Defines the fast stages' shared caches, zero-filled until a stage writes them.
 */
#include "fast/caches.h"

TurnedNormalValues TurnedValues;
CornerValues CornerDoubles;
