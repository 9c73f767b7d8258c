// What the player's SDL2 backend asks of X11 directly, where SDL has no
// answer: the size a window really has (SDL takes a fullscreen request that
// no window manager carried out for done), whether a window manager runs,
// threads sharing the connection, and a window destroyed or a connection
// closed from outside said in one line instead of Xlib's report.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace player::x11 {

// Lets the drawing thread and the main thread share the connection SDL
// will open: call before SDL's video starts.
void share_connection_between_threads();

// The window's X connection and id; false where SDL does not draw on X11.
bool window_of(SDL_Window* window, void*& display, std::uint64_t& id);

// The window's size as the X server has it.
bool window_size(void* display, std::uint64_t id, int& width, int& height);

// Whether a window manager that follows the current conventions runs.
bool window_manager_running(void* display);

// From now on an X error or a lost connection ends the process with 1 and
// one line on standard error saying what happened, under `program`'s name.
void end_on_display_errors(void* display, std::uint64_t window, const char* program);

}  // namespace player::x11
