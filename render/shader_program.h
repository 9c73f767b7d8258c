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
// compile hands its log (at most 1023 characters) to `log`; a compile that
// succeeded but a link that failed hands over the link log the same way.
// Does nothing unless the entries it calls are loaded. Returns whether the
// program compiled and linked.
bool build_shader_program(std::uint32_t* handle, const char* source, ShaderLog log);

// The same with a log of up to `log_capacity` - 1 characters, fetched into
// `log_buffer`.
bool build_shader_program_logged(std::uint32_t* handle, const char* source, ShaderLog log, char* log_buffer,
                                 int log_capacity);

// A log receiver that shows the log in a box with an empty caption, through
// the ShowMessage that `show` points to.
ShaderLog shader_log_in_box(const ShowMessage* show);

// intro_init for a context whose capabilities are already known, the log of
// a failed build handed to `log`.
int intro_init_with(GlResolver resolve, const GlCapabilities& context, ShaderLog log);

}  // namespace render
