// The one shader program: built once at start-up from the scene shader,
// made current and fed the time every frame.
#pragma once

#include <cstdint>

#include "render/gl_functions.h"
#include "render/render.h"

namespace render {

// The program handle, whole: GL names are 32-bit.
extern std::uint32_t shader_program;

// Creates the program and one fragment shader from `source`, compiles,
// attaches and links, then reads the compile status and log. A failed
// compile shows its log through `show` with an empty caption; a compile
// that succeeded but a link that failed shows the link log the same way.
// Does nothing unless the entries it calls are loaded.
void build_shader_program(std::uint32_t* handle, const char* source, ShowMessage show);

// intro_init for a context whose capabilities are already known.
int intro_init_with(GlResolver resolve, const GlCapabilities& context, ShowMessage show);

}  // namespace render
