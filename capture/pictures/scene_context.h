// The scene ready to draw without a display: a headless GL context of the
// asked size, current, with the intro's own shader program built in it.
#pragma once

#include <string>

#include "render/headless_context.h"

namespace capture {

// With `shader_file`, the scene's fragment shader is that file's text
// instead of the built-in one (intro-capture shader writes that one out).
// On failure returns false with a message for the user in `error` (the
// shader compiler's log, in the file's lines, when that is what failed) and
// leaves nothing open.
bool open_scene(render::HeadlessContext& context, int width, int height, std::string& error,
                const std::string& shader_file = "");

// The option of the commands that draw that names such a file.
inline constexpr const char* SHADER_OPTION = "--shader";

}  // namespace capture
