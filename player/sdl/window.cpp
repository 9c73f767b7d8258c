// Platform code (SDL2 video, input, OpenGL): the player's backend.
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "player/platform.h"
#include "player/sdl/x11_window.h"
#include "sdl/video_driver.h"

namespace player {
namespace {

// The event that wakes the main thread's wait; 0 until the video starts.
std::atomic<Uint32> wake_event_type{0};

SDL_Window* sdl_window(const PlayerWindow& window) {
    return static_cast<SDL_Window*>(window.window);
}

// A variable that is set but empty counts as not set.
bool set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// A window grown beyond the largest drawable GL draws into, by anyone
// (`xdotool windowsize`, a window manager), is made smaller at once.
void keep_within_maximum(SDL_Window* window) {
    // Stays 0 when no maximum has been set, and then the window is left alone.
    int max_width = 0, max_height = 0, width = 0, height = 0;
    SDL_GetWindowMaximumSize(window, &max_width, &max_height);
    if (max_width <= 0 || max_height <= 0) return;
    void* display = nullptr;
    std::uint64_t id = 0;
    // The X server is asked first; SDL's own figure serves off X11 or when the query fails.
    if (!x11::window_of(window, display, id) || !x11::window_size(display, id, width, height))
        SDL_GetWindowSize(window, &width, &height);
    // Each side is cut on its own: 5000x900 under a maximum of 4096x4096 becomes 4096x900.
    if (width > max_width || height > max_height)
        SDL_SetWindowSize(window, std::min(width, max_width), std::min(height, max_height));
}

Key key_of(SDL_Keycode code, bool shift) {
    switch (code) {
        case SDLK_SPACE: return Key::space;
        case SDLK_LEFT: return Key::left;
        case SDLK_RIGHT: return Key::right;
        case SDLK_COMMA: return Key::frame_back;
        case SDLK_PERIOD: return Key::frame_forward;
        case SDLK_HOME: return Key::home;
        case SDLK_LEFTBRACKET: return Key::loop_start;
        case SDLK_RIGHTBRACKET: return Key::loop_end;
        case SDLK_BACKSPACE: return Key::clear_loop;
        case SDLK_h: return Key::hud;
        case SDLK_r: return Key::reload;
        case SDLK_f: return Key::fullscreen;
        case SDLK_p: return Key::screenshot;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: return Key::slower;
        // '+' is Shift and '=' on most layouts: either is faster.
        case SDLK_EQUALS:
        case SDLK_PLUS:
        case SDLK_KP_PLUS: return Key::faster;
        case SDLK_F1:
        case SDLK_QUESTION: return Key::keys;
        // '?' is Shift and '/' on most layouts, and SDL names the key '/'.
        case SDLK_SLASH: return shift ? Key::keys : Key::none;
        case SDLK_ESCAPE: return Key::quit;
        default: return Key::none;
    }
}

// Window coordinates to drawable pixels (they differ on high-density screens).
void to_pixels(Uint32 window_id, int x, int y, InputEvent& event) {
    SDL_Window* window = SDL_GetWindowFromID(window_id);
    int window_width = 0, window_height = 0, width = 0, height = 0;
    if (window) {
        SDL_GetWindowSize(window, &window_width, &window_height);
        SDL_GL_GetDrawableSize(window, &width, &height);
    }
    // Multiplied before dividing, since these are integers: x 100 in an 800 wide window with 1600
    // drawable pixels gives 200, where 100 / 800 first would give 0. When the window is no longer
    // found the sizes stay 0 and the coordinates pass through unchanged.
    event.x = window_width > 0 ? x * width / window_width : x;
    event.y = window_height > 0 ? y * height / window_height : y;
}

// The player's meaning of an SDL event; false for one it does not use.
bool translate(const SDL_Event& sdl, InputEvent& event) {
    // Cleared first, so that no field of an earlier event shows through in this one.
    event = InputEvent{};
    switch (sdl.type) {
        case SDL_QUIT: event.type = InputType::quit; return true;
        case SDL_WINDOWEVENT:
            switch (sdl.window.event) {
                case SDL_WINDOWEVENT_CLOSE: event.type = InputType::quit; return true;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // The limit is applied before the player hears of the new size.
                    if (SDL_Window* window = SDL_GetWindowFromID(sdl.window.windowID)) keep_within_maximum(window);
                    event.type = InputType::resized;
                    return true;
                case SDL_WINDOWEVENT_EXPOSED: event.type = InputType::exposed; return true;
                default: return false;
            }
        case SDL_KEYDOWN:
            event.type = InputType::key;
            event.shift = (sdl.key.keysym.mod & KMOD_SHIFT) != 0;
            event.key = key_of(sdl.key.keysym.sym, event.shift);
            event.repeat = sdl.key.repeat != 0;
            // A key without a meaning is reported as unused, so next_event goes on waiting instead
            // of returning it.
            return event.key != Key::none;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (sdl.button.button != SDL_BUTTON_LEFT) return false;
            event.type = sdl.type == SDL_MOUSEBUTTONDOWN ? InputType::press : InputType::release;
            to_pixels(sdl.button.windowID, sdl.button.x, sdl.button.y, event);
            return true;
        case SDL_MOUSEMOTION:
            // Motion counts only while the left button is held; plain pointer movement would
            // otherwise end the wait again and again.
            if ((sdl.motion.state & SDL_BUTTON_LMASK) == 0) return false;
            event.type = InputType::drag;
            to_pixels(sdl.motion.windowID, sdl.motion.x, sdl.motion.y, event);
            return true;
        default: return false;
    }
}

}  // namespace

// Opens in a fixed order: environment, SDL video, GL attributes, window, X error handling,
// context, first frame. Failures from the window on go through window_close, which copes with a
// half-opened window. For no_display, `error` may stay empty.
WindowOpen window_open(PlayerWindow& window, const char* title, int width, int height, bool fullscreen,
                       std::string& error) {
    window = PlayerWindow{};
    error.clear();
    // Without a display SDL would try every driver it knows (one of them
    // talking of XDG_RUNTIME_DIR) and settle on one that shows nothing.
    if (!set("SDL_VIDEODRIVER")) {
        if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return WindowOpen::no_display;
        if (!set("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    // Xlib has to be told of threads before its first other call, so this precedes the start of
    // SDL's video.
    x11::share_connection_between_threads();
    // The player takes SIGINT and SIGTERM itself (watch_stop_signals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (set("DISPLAY")) error = std::string("cannot reach the display ") + std::getenv("DISPLAY");
        return WindowOpen::no_display;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // A driver that SDL accepted but that shows no windows is treated like a missing display. No
    // window exists yet, so only the subsystem is shut down.
    if (!sdl_video::driver_shows_windows(driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return WindowOpen::no_display;
    }
    // Atomic because the signal watcher's thread reads it in wake_event_wait while this thread may
    // be setting it.
    wake_event_type.store(SDL_RegisterEvents(1));
    SDL_DisableScreenSaver();
    // The attributes shape the window as well as the context, so they are set before either is
    // created.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The scene and the overlays are drawn through the fixed vertex stage.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

    const Uint32 style = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
    window.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, style);
    if (!window.window) {
        error = std::string("cannot create the window (") + SDL_GetError() + ")";
        window_close(window);
        return WindowOpen::failed;
    }
    // The handlers go in before the context is made, so that X errors from there on end the
    // process with a message. Off X11 `display` stays unset, and the functions below take SDL's
    // way instead.
    if (x11::window_of(sdl_window(window), window.display, window.native))
        x11::end_on_display_errors(window.display, window.native, title);
    window.gl_context = SDL_GL_CreateContext(sdl_window(window));
    if (!window.gl_context || SDL_GL_MakeCurrent(sdl_window(window), window.gl_context) != 0) {
        error = std::string("cannot create an OpenGL context (") + SDL_GetError() + ")";
        window_close(window);
        return WindowOpen::failed;
    }
    // In step with the display where the driver can; where it cannot, frames
    // follow one another as fast as they are drawn.
    SDL_GL_SetSwapInterval(1);
    // One black frame is shown at once, so that the window does not hold undefined contents until
    // the first real one.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(sdl_window(window));
    if (fullscreen) window_set_fullscreen(window, true);
    return WindowOpen::ok;
}

// Takes down what exists, in reverse order of making: the context is released before it is
// deleted, and goes before its window. The handles are cleared afterwards, so a second call finds
// nothing to destroy.
void window_close(PlayerWindow& window) {
    if (window.gl_context) {
        SDL_GL_MakeCurrent(sdl_window(window), nullptr);
        SDL_GL_DeleteContext(window.gl_context);
    }
    if (window.window) SDL_DestroyWindow(sdl_window(window));
    window = PlayerWindow{};
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Fullscreen is reached in one of two ways: through SDL, or, on X11 with no window manager, by
// moving and resizing the window over the screen. `covering_screen` remembers the second way,
// because leaving it means putting the saved size and position back by hand.
void window_set_fullscreen(PlayerWindow& window, bool fullscreen) {
    SDL_Window* sdl = sdl_window(window);
    if (window.covering_screen && !fullscreen) {
        SDL_SetWindowSize(sdl, window.windowed_width, window.windowed_height);
        SDL_SetWindowPosition(sdl, window.windowed_x, window.windowed_y);
        window.covering_screen = false;
        window.fullscreen = false;
        return;
    }
    // With nobody to carry out SDL's request the window would keep its size
    // while SDL reports the screen's.
    if (fullscreen && window.display && !x11::window_manager_running(window.display)) {
        SDL_Rect screen;
        // The display index is negative on failure, and then the first display is used. If its
        // bounds cannot be read, nothing has been changed yet.
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(sdl)), &screen) != 0) return;
        SDL_GetWindowPosition(sdl, &window.windowed_x, &window.windowed_y);
        // Saved before the window is moved and resized, or the way back would lead to the screen's
        // own size.
        drawable_size(window, window.windowed_width, window.windowed_height);
        SDL_SetWindowPosition(sdl, screen.x, screen.y);
        SDL_SetWindowSize(sdl, screen.w, screen.h);
        SDL_RaiseWindow(sdl);
        window.covering_screen = true;
        window.fullscreen = true;
        return;
    }
    // The flag follows only a request that SDL accepted, so a refusal leaves it at the earlier
    // state.
    if (SDL_SetWindowFullscreen(sdl, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        window.fullscreen = fullscreen;
}

void window_limit_size(PlayerWindow& window, int max_width, int max_height) {
    window.max_width = max_width;
    window.max_height = max_height;
    if (max_width <= 0 || max_height <= 0) return;
    SDL_SetWindowMaximumSize(sdl_window(window), max_width, max_height);
    // Reads the maximum set just above, so it has to come second; a window that is already too
    // large shrinks now rather than at its next size change.
    keep_within_maximum(sdl_window(window));
}

void drawable_size(const PlayerWindow& window, int& width, int& height) {
    if (window.display && x11::window_size(window.display, window.native, width, height)) return;
    SDL_GL_GetDrawableSize(sdl_window(window), &width, &height);
}

// A context is current in one thread at a time: the thread that holds it must call
// window_release_context before another can succeed here.
bool window_use_context(const PlayerWindow& window) {
    return SDL_GL_MakeCurrent(sdl_window(window), window.gl_context) == 0;
}

void window_release_context(const PlayerWindow& window) {
    SDL_GL_MakeCurrent(sdl_window(window), nullptr);
}

void window_leave_thread(const PlayerWindow& window) {
    window_release_context(window);
    // SDL frees a thread's storage only for threads it started itself.
    SDL_TLSCleanup();
}

void swap_buffers(const PlayerWindow& window) {
    SDL_GL_SwapWindow(sdl_window(window));
}

// GLX answers with an address for any name, also for names that do not exist.
const bool GL_LOOKUP_IS_EXACT = false;

void* resolve_gl_function(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

// Returns true with an event the player uses. False means the time ran out, the wait failed or
// wake_event_wait was called, and the result does not tell which. A negative timeout waits without
// end, and 0 only takes what is already queued.
bool next_event(InputEvent& event, int timeout_ms) {
    // Fixed once, so that unused events do not lengthen the wait: with 100 ms, one that arrives
    // after 30 leaves 70.
    const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        SDL_Event sdl;
        int got;
        if (timeout_ms < 0) {
            got = SDL_WaitEvent(&sdl);
        } else {
            const Uint64 now = SDL_GetTicks64();
            // Past the deadline the queue is still polled, so events already waiting are not
            // missed with a timeout of 0.
            got = now < deadline ? SDL_WaitEventTimeout(&sdl, static_cast<int>(deadline - now)) : SDL_PollEvent(&sdl);
        }
        if (!got) return false;
        if (sdl.type == wake_event_type.load() && sdl.type != 0) return false;
        if (translate(sdl, event)) return true;
    }
}

// Called from the signal watcher's thread, which SDL_PushEvent allows. Before the video starts the
// type is 0 and nothing is sent.
void wake_event_wait() {
    if (const Uint32 type = wake_event_type.load()) {
        SDL_Event wake = {};
        wake.type = type;
        SDL_PushEvent(&wake);
    }
}

}  // namespace player
