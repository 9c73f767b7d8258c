// The frame loop: one frame of the scene per pass until a quit is seen.
#pragma once

#include <cstdint>

#include "shell/window.h"

namespace shell {

// Runs passes until an event asks to quit; the pass that sees it is still
// drawn and presented. `start` is the clock reading the scene's time counts
// from.
void frame_loop(const WindowInfo& info, std::uint32_t start);

}  // namespace shell
