// What the shell needs from the rendering side: start-up of the GL entry
// points and the scene's shader program, and one frame of the scene.
#pragma once

#include <cstdint>

namespace render {

// The size the scene's composition is measured against: the intro's window.
inline constexpr int SCENE_WIDTH = 1920;
inline constexpr int SCENE_HEIGHT = 1080;

// Returns the address of a GL entry point by name (the platform's lookup).
using GlResolver = void* (*)(const char* name);
// Shows a message to the user: a message box, or standard error where no box
// can be shown.
using ShowMessage = void (*)(const char* text, const char* caption);

// Where a shader build's log goes: `receive` is called with the caller's own
// `context` and the compiler's or linker's log, whole as it wrote it (its
// line numbers are those of the text handed in). No receiver: the log is
// dropped.
struct ShaderLog {
    void (*receive)(void* context, const char* log) = nullptr;
    void* context = nullptr;
};

// Loads the twelve shading entry points through `resolve`, confirming that
// the current context provides each, then builds the shader program from the
// scene shader. A failed compile or link is shown through `show` with its log
// and an empty caption, and start-up goes on. Returns 1 on success, 0 when an
// entry point is missing (nothing is shown; missing_gl_function() names it);
// then nothing may be drawn.
int intro_init(GlResolver resolve, ShowMessage show);

// intro_init for a lookup that answers null for every entry point the
// current context lacks: its answer alone decides, as the twelve names are
// looked up in slot order.
int intro_init_exact(GlResolver resolve, ShowMessage show);

// The name of the first entry point that did not load, or nullptr.
const char* missing_gl_function();

// One frame: makes the program current, sets "mm" to the elapsed
// milliseconds and draws one rectangle over the whole viewport.
void draw_frame(std::int32_t elapsed_ms);

}  // namespace render
