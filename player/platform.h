// The player's platform: the window with its GL context, input, and the
// clock. Exactly one backend implements it, each in its own folder:
//   player/sdl/   SDL2 (Linux and anything else SDL runs on)
// and a Win32 one can follow. No platform type crosses this line. The sound
// device and the clock are the audio platform's (audio/device.h).
#pragma once

#include <cstdint>
#include <string>

namespace player {

struct PlayerWindow {
    void* window;      // null until created
    void* gl_context;  // null until created
    bool fullscreen;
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

// Switches between a window and fullscreen at the desktop's mode.
void window_set_fullscreen(PlayerWindow& window, bool fullscreen);

// The size of what GL draws into, in pixels.
void drawable_size(const PlayerWindow& window, int& width, int& height);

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

// The next input event, waiting at most `timeout_ms` for one (0: not at
// all; negative: as long as it takes). False when none came.
bool next_event(InputEvent& event, int timeout_ms);

// Whether a key or a button has been pressed (or the window closed) and
// not yet taken by next_event: a frame still being drawn is then given up,
// so that the press shows sooner.
bool input_waiting();

// Gives up the processor for at least `milliseconds`.
void sleep_ms(int milliseconds);

}  // namespace player
