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

// What gives a built program back, beyond the intro's twelve entry points:
// the intro's own program lives as long as the process and never calls them.
constexpr int RELEASE_FUNCTION_COUNT = 3;
extern const char* const release_function_names[RELEASE_FUNCTION_COUNT];
extern void* release_functions[RELEASE_FUNCTION_COUNT];

// Loads them as load_gl_functions loads the twelve; returns the name of the
// one that stopped it, or nullptr when all were filled.
const char* load_release_functions(GlResolver resolve, const GlCapabilities& context);

// build_shader_program_logged for a program that is given back later: the
// shader goes once it is linked into the program, and a build that fails
// leaves nothing behind (`*handle` 0). Needs the release entries loaded.
bool build_owned_shader_program(std::uint32_t* handle, const char* source, ShaderLog log, char* log_buffer,
                                int log_capacity);

// Gives back a program from build_owned_shader_program and sets `*handle`
// to 0; a handle of 0 is left as it is.
void release_shader_program(std::uint32_t* handle);

// A log receiver that shows the log in a box with an empty caption, through
// the ShowMessage that `show` points to.
ShaderLog shader_log_in_box(const ShowMessage* show);

// intro_init for a context whose capabilities are already known, the log of
// a failed build handed to `log`.
int intro_init_with(GlResolver resolve, const GlCapabilities& context, ShaderLog log);

}  // namespace render
