// The shell's platform: the few operations that the start-up, the frame loop
// and the teardown (shell/intro.cpp) need from a window system. Exactly one
// backend implements them, each in its own folder:
//   shell/sdl/    SDL2 on Linux (X11 or Wayland; its guard for the message
//                 boxes' processes uses POSIX signals and Linux's /proc)
//   shell/win32/  Win32 and WGL, the native Windows program
//   shell/test/   scripted and recorded, for unit tests without a display
// No platform type crosses this line: handles are kept opaque.
#pragma once

#include <cstdint>

namespace shell {

inline constexpr int WINDOW_WIDTH = 1920;
inline constexpr int WINDOW_HEIGHT = 1080;

// The shell's one record. A backend stores each handle as soon as it has
// acquired it, before testing it, so that window_end releases exactly what
// exists. What each handle is belongs to the backend.
struct WindowInfo {
    void* instance;           // the program's own module, where the platform has one
    void* device_context;     // what the window is drawn through, where the platform has one
    void* gl_context;         // null until created
    void* window;             // null until created
    std::int32_t fullscreen;  // 0 windowed, otherwise fullscreen
    char class_name[4];       // "zu_": the window class, also the question's caption
};

// The record as the program starts: everything zero but the class name,
// which is written here and nowhere else.
inline constexpr WindowInfo WINDOW_INFO_AT_START = {nullptr, nullptr, nullptr, nullptr, 0, "zu_"};

enum MessageIcon { ICON_NONE, ICON_WARNING };

// The program's own module handle (null where the platform has none).
void* platform_instance();

// Asks "fullscreen?" under `caption` with Yes and No; true only for Yes.
// Where no box can be shown, the question goes to standard error and the
// answer is No.
bool ask_fullscreen(const char* caption);

// A box with one OK button, returning when the user dismissed it. Where no
// box can be shown its text goes to standard error as "caption: text".
void show_message(MessageIcon icon, const char* text, const char* caption);

// Creates the 1920x1080 window (fullscreen over a 1920x1080 display mode, or
// framed and centred) with a double-buffered RGBA pixel format and a GL
// context current on the calling thread. Returns true on success, false at
// the first step that failed, with every acquired handle left in the record.
bool window_init(WindowInfo* info);

// Releases whatever the record holds, in a fixed order, and gives the
// display mode and the cursor back. Safe after a window_init that failed at
// any step.
void window_end(WindowInfo* info);

// The address of a GL entry point in the current context, or null.
void* resolve_gl_function(const char* name);

// True where resolve_gl_function answers null for every entry point the
// current context lacks (WGL), so that its answer alone decides; false where
// it answers for any name (GLX) and the context's version and extensions
// must confirm each entry point.
extern const bool GL_LOOKUP_IS_EXACT;

// Removes every pending message and carries out what each asks of the
// window (a size change sets the GL viewport to the client area). Returns
// true when one of them asked to quit (Escape, closing the window); the
// messages after it are still handled.
bool pump_messages(WindowInfo* info);

// Presents the frame just drawn.
void swap_buffers(const WindowInfo* info);

// A millisecond clock that wraps modulo 2^32.
std::uint32_t clock_ms();

// Gives up the processor for at least `milliseconds`.
void sleep_ms(std::uint32_t milliseconds);

}  // namespace shell
