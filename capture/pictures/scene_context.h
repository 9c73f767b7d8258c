// The scene ready to draw without a display: a headless GL context of the
// asked size, current, with the intro's own shader program built in it.
#pragma once

#include <string>

#include "render/headless_context.h"

namespace capture {

// On failure returns false with a message for the user in `error` (the
// shader compiler's log, when that is what failed) and leaves nothing open.
bool open_scene(render::HeadlessContext& context, int width, int height, std::string& error);

}  // namespace capture
