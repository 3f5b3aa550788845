// The stage table holding the demo as written.
#pragma once

#include "scene/stages.h"

// Puts the plain stages back into Stages, as at program load.
void UsePlainStages();
