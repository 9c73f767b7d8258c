// The intro's start-up, frame loop and teardown, written once over the
// shell's platform (shell/platform.h) whatever the backend.
#pragma once

#include <cstdint>

#include "command_line/exit_code.h"
#include "render/render.h"
#include "shell/platform.h"

namespace shell {

// What the intro drives besides the platform: the rendering start-up and
// frame, and the sound. The program passes the real ones (intro_parts() in
// shell/intro_parts.h); the unit tests pass recorders.
struct IntroParts {
    int (*intro_init)(render::GlResolver resolve, render::ShowMessage show);
    const char* (*missing_gl_function)();
    void (*draw_frame)(std::int32_t elapsed_ms);
    void (*sound_start)();
};

// What the run ends with, of the exit codes the three programs share.
enum ExitCode {
    EXIT_DONE = command_line::EXIT_OK,  // ended by Escape or by closing the window
    // No window to draw in: the "window_init()!" box, or a missing GL entry point.
    EXIT_NO_WINDOW = command_line::EXIT_RUN_TIME_FAILURE,
};

// The whole run, in this order: the module instance, the fullscreen
// question, window_init (on failure: window_end, the "window_init()!" box,
// EXIT_NO_WINDOW), the GL entry points and the shader program (a missing
// entry point: window_end, a box naming it, EXIT_NO_WINDOW), the sound, the
// start time, the frame loop until a quit, window_end, EXIT_DONE. The sound,
// once started, is never stopped: the end of the process ends it.
ExitCode run_intro(WindowInfo* info, const IntroParts& parts);

// Passes until a message asks to quit: elapsed time, pump, draw, swap,
// sleep 1 ms. The pass that sees the quit is still drawn and presented.
// `start` is the clock reading the scene's time counts from.
void frame_loop(WindowInfo* info, std::uint32_t start, void (*draw_frame)(std::int32_t elapsed_ms));

// show_message without an icon, in the shape the renderer reports through.
void show_plain_message(const char* text, const char* caption);

}  // namespace shell
