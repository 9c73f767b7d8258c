// Platform code (SDL2 video, input, OpenGL): the player's backend.
#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
#include <thread>

#include "player/platform.h"
#include "sdl/video_driver.h"

namespace player {
namespace {

SDL_Window* sdl_window(const PlayerWindow& window) {
    return static_cast<SDL_Window*>(window.window);
}

Key key_of(SDL_Keycode code) {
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
    event.x = window_width > 0 ? x * width / window_width : x;
    event.y = window_height > 0 ? y * height / window_height : y;
}

// The player's meaning of an SDL event; false for one it does not use.
bool translate(const SDL_Event& sdl, InputEvent& event) {
    event = InputEvent{};
    switch (sdl.type) {
        case SDL_QUIT: event.type = InputType::quit; return true;
        case SDL_WINDOWEVENT:
            switch (sdl.window.event) {
                case SDL_WINDOWEVENT_CLOSE: event.type = InputType::quit; return true;
                case SDL_WINDOWEVENT_SIZE_CHANGED: event.type = InputType::resized; return true;
                case SDL_WINDOWEVENT_EXPOSED: event.type = InputType::exposed; return true;
                default: return false;
            }
        case SDL_KEYDOWN:
            event.type = InputType::key;
            event.key = key_of(sdl.key.keysym.sym);
            event.shift = (sdl.key.keysym.mod & KMOD_SHIFT) != 0;
            event.repeat = sdl.key.repeat != 0;
            return event.key != Key::none;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (sdl.button.button != SDL_BUTTON_LEFT) return false;
            event.type = sdl.type == SDL_MOUSEBUTTONDOWN ? InputType::press : InputType::release;
            to_pixels(sdl.button.windowID, sdl.button.x, sdl.button.y, event);
            return true;
        case SDL_MOUSEMOTION:
            if ((sdl.motion.state & SDL_BUTTON_LMASK) == 0) return false;
            event.type = InputType::drag;
            to_pixels(sdl.motion.windowID, sdl.motion.x, sdl.motion.y, event);
            return true;
        default: return false;
    }
}

}  // namespace

WindowOpen window_open(PlayerWindow& window, const char* title, int width, int height, bool fullscreen,
                       std::string& error) {
    window = PlayerWindow{};
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return WindowOpen::no_display;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!sdl_video::driver_shows_windows(driver)) {
        error = std::string("SDL video driver \"") + (driver ? driver : "none") + "\"";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return WindowOpen::no_display;
    }
    SDL_DisableScreenSaver();
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The scene and the overlays are drawn through the fixed vertex stage.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

    Uint32 style = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
    if (fullscreen) style |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, style);
    if (!window.window) {
        error = std::string("cannot create the window (") + SDL_GetError() + ")";
        window_close(window);
        return WindowOpen::failed;
    }
    window.gl_context = SDL_GL_CreateContext(sdl_window(window));
    if (!window.gl_context || SDL_GL_MakeCurrent(sdl_window(window), window.gl_context) != 0) {
        error = std::string("cannot create an OpenGL context (") + SDL_GetError() + ")";
        window_close(window);
        return WindowOpen::failed;
    }
    window.fullscreen = fullscreen;
    // In step with the display where the driver can; where it cannot, frames
    // follow one another as fast as they are drawn.
    SDL_GL_SetSwapInterval(1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(sdl_window(window));
    return WindowOpen::ok;
}

void window_close(PlayerWindow& window) {
    if (window.gl_context) {
        SDL_GL_MakeCurrent(sdl_window(window), nullptr);
        SDL_GL_DeleteContext(window.gl_context);
    }
    if (window.window) SDL_DestroyWindow(sdl_window(window));
    window = PlayerWindow{};
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void window_set_fullscreen(PlayerWindow& window, bool fullscreen) {
    if (SDL_SetWindowFullscreen(sdl_window(window), fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        window.fullscreen = fullscreen;
}

void drawable_size(const PlayerWindow& window, int& width, int& height) {
    SDL_GL_GetDrawableSize(sdl_window(window), &width, &height);
}

void swap_buffers(const PlayerWindow& window) {
    SDL_GL_SwapWindow(sdl_window(window));
}

// GLX answers with an address for any name, also for names that do not exist.
const bool GL_LOOKUP_IS_EXACT = false;

void* resolve_gl_function(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

bool next_event(InputEvent& event, int timeout_ms) {
    const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        SDL_Event sdl;
        int got;
        if (timeout_ms < 0) {
            got = SDL_WaitEvent(&sdl);
        } else {
            const Uint64 now = SDL_GetTicks64();
            got = now < deadline ? SDL_WaitEventTimeout(&sdl, static_cast<int>(deadline - now)) : SDL_PollEvent(&sdl);
        }
        if (!got) return false;
        if (translate(sdl, event)) return true;
    }
}

bool input_waiting() {
    SDL_PumpEvents();
    SDL_Event events[8];
    const int count = SDL_PeepEvents(events, 8, SDL_PEEKEVENT, SDL_QUIT, SDL_MOUSEBUTTONUP);
    for (int i = 0; i < count; ++i) {
        const Uint32 type = events[i].type;
        if (type == SDL_QUIT || type == SDL_KEYDOWN || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP ||
            (type == SDL_WINDOWEVENT && events[i].window.event == SDL_WINDOWEVENT_CLOSE))
            return true;
    }
    return false;
}

void sleep_ms(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace player
