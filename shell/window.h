// The program's one window and its GL context.
#pragma once

#include <SDL.h>
#include <cstdint>

namespace shell {

// The shell's one record. Each handle is stored as soon as it is acquired,
// so that window_end releases exactly what exists.
struct WindowInfo {
    int video;                 // 1 once SDL's video subsystem is up (window_end shuts it down)
    SDL_GLContext gl_context;  // null until created
    SDL_Window* window;        // null until created
    std::int32_t fullscreen;   // 0 windowed, otherwise fullscreen
    char class_name[4];        // "zu_", also the question's caption
};

// Starts SDL video on a driver that shows windows, sets the 1920x1080 display
// mode when fullscreen, creates the window with a double-buffered RGBA
// format and a compatibility GL context, makes the context current and
// paints the background. Returns 1 on success; 0 at the first step that
// failed, with the reason on standard error and every acquired handle left
// in the record.
int window_init(WindowInfo* info);

// Releases whatever the record holds: context, window, cursor and display
// mode, SDL video. Safe after a window_init that failed at any step.
void window_end(WindowInfo* info);

// Carries out what an event asks of the window. Returns 1 when it asks to quit.
int handle_window_event(const WindowInfo& info, const SDL_Event& event);

// The platform's lookup of GL entry points for the current context.
void* resolve_gl_function(const char* name);

}  // namespace shell
