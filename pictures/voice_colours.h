// Each voice of the song has its colour wherever a voice is shown: the song
// picture's lanes, the player's level meters.
#pragma once

#include "pictures/canvas.h"

namespace pictures {

// One a voice, in the song's order; the pictures that use them hold the
// count to the song's voices.
inline constexpr Colour VOICE_COLOURS[] = {
    {255, 110, 80}, {255, 200, 70}, {130, 210, 90}, {70, 200, 220}, {110, 140, 255}, {200, 120, 245}, {245, 110, 170},
};

}  // namespace pictures
