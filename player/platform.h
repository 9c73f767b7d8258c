// The player's platform: the window with its GL context, input, and the
// ending of the process. Exactly one backend implements it, each in its own
// folder:
//   player/sdl/   SDL2 (Linux and anything else SDL runs on; its signals
//                 are POSIX's)
// and a Win32 one can follow. No platform type crosses this line. The sound
// device and the clock are the audio platform's (audio/device.h).
//
// The window, its events and fullscreen belong to the main thread; its GL
// context is current on one thread at a time, and drawable_size,
// swap_buffers and resolve_gl_function work on whichever holds it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace player {

struct PlayerWindow {
    void* window;      // null until created
    void* gl_context;  // null until created
    void* display;     // the window system's connection, where sizes are read from it
    std::uint64_t native;  // the window system's own name of the window
    bool fullscreen;
    // Fullscreen without a window manager: the window itself is moved over
    // the screen, and put back here after.
    bool covering_screen;
    int windowed_x, windowed_y, windowed_width, windowed_height;
    // The largest drawable GL draws into (0: no bound known): the window is
    // kept within it, whoever resizes it.
    int max_width, max_height;
};

enum class WindowOpen { ok, no_display, failed };

// Opens a resizable window of the given size (or fullscreen at the
// desktop's mode) titled `title`, with a double-buffered RGBA GL
// compatibility context current on the calling thread. On failure says why
// in `error` and leaves nothing open. `no_display`: there is no screen to
// put a window on.
WindowOpen window_open(PlayerWindow& window, const char* title, int width, int height, bool fullscreen,
                       std::string& error);

// Closes whatever the record holds.
void window_close(PlayerWindow& window);

// Switches between a window and fullscreen at the desktop's mode; where no
// window manager does that, the window is laid over the whole screen.
void window_set_fullscreen(PlayerWindow& window, bool fullscreen);

// Keeps the window's drawable within max_width x max_height from now on:
// larger now, or resized beyond it later by anyone, it is made smaller.
void window_limit_size(PlayerWindow& window, int max_width, int max_height);

// The size of what GL draws into, in pixels: the size the window really
// has, which the window system may not have granted as asked.
void drawable_size(const PlayerWindow& window, int& width, int& height);

// The GL context current on the calling thread, or on none.
bool window_use_context(const PlayerWindow& window);
void window_release_context(const PlayerWindow& window);

// On a thread about to end: lets go of the GL context and of whatever the
// backend kept for that thread.
void window_leave_thread(const PlayerWindow& window);

void swap_buffers(const PlayerWindow& window);

// The address of a GL entry point in the current context, or null; as
// with the intro's window, an answer alone may not prove the entry exists.
void* resolve_gl_function(const char* name);
extern const bool GL_LOOKUP_IS_EXACT;

enum class Key {
    none,
    space,
    left,
    right,
    frame_back,     // ','
    frame_forward,  // '.'
    home,
    loop_start,  // '['
    loop_end,    // ']'
    clear_loop,  // Backspace
    hud,         // H
    reload,      // R
    fullscreen,  // F
    keys,        // '?' or F1: the list of keys
    screenshot,  // P
    slower,      // '-'
    faster,      // '+' (or '=', the same key unshifted)
    quit,        // Escape
};

enum class InputType {
    key,
    press,    // the pointer's button pressed...
    drag,     // ...moved while held...
    release,  // ...and let go
    resized,
    exposed,  // the window needs drawing again
    quit,     // closed
};

struct InputEvent {
    InputType type;
    Key key;
    bool shift;
    bool repeat;  // a key held down
    int x, y;     // in drawable pixels from the top left, for press, drag and release
};

// Writes a new file whole or not at all, never over another: `write` fills
// a temporary file in the folder of the names (with the umask's mode), which
// then takes the first of `names` still free. Returns that name's index, or
// -1 with the reason in `error` (every name taken, or the system's). A
// signal or quit that ends the process meanwhile removes the temporary file.
using WriteContent = bool (*)(std::FILE* stream, const void* content, std::string& error);
int write_new_file(const std::vector<std::string>& names, WriteContent write, const void* content, std::string& error);

// Main thread: the next input event, waiting at most `timeout_ms` for one
// (0: not at all; negative: as long as it takes). False when none came or
// the wait was woken.
bool next_event(InputEvent& event, int timeout_ms);

// Any thread: ends a wait in next_event.
void wake_event_wait();

// SIGINT, SIGTERM and SIGHUP (those not ignored at start) are taken by a
// watcher thread from now on: call before any other thread starts. A
// signal wakes next_event and shows in stop_signal_taken; should the
// process not have ended `last_resort_ms` later, the watcher ends it by
// the signal itself.
void watch_stop_signals(const char* program, int last_resort_ms);

// The signal taken, or 0.
int stop_signal_taken();

// Ends the process at once with `code`, standard output and error flushed,
// whatever other threads are doing.
[[noreturn]] void end_process_now(int code);

// Says "PROGRAM: stopped by SIGNAL" and ends the process by that signal,
// as a shell expects (128 + its number).
[[noreturn]] void end_by_signal(const char* program, int signal_number);

}  // namespace player
