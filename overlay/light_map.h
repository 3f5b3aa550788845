// The 256 x 256 light map: a flat-topped bright patch near the centre, falling
// off as a sine wave along the rows and a cosine wave along the columns.
#pragma once

void BuildLightMap();
