// Platform code (SDL2 video, OpenGL).
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>

#include "sdl/video_driver.h"
#include "shell/platform.h"
#include "shell/sdl/sdl_logic.h"
#include "shell/shell_logic.h"

namespace shell {
namespace {

using sdl::PIXEL_FORMATS;
using sdl::PixelFormat;

SDL_Window* sdl_window(const WindowInfo* info) {
    return static_cast<SDL_Window*>(info->window);
}

// Says why window_init stops here, with SDL's reason when it gave one.
bool fail(const char* what) {
    const char* reason = SDL_GetError();
    if (reason[0] != '\0')
        std::fprintf(stderr, "intro: %s (%s)\n", what, reason);
    else
        std::fprintf(stderr, "intro: %s\n", what);
    return false;
}

void request_pixel_format(const PixelFormat& format) {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.alpha_bits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depth_bits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The scene is drawn with glRects through the fixed vertex stage. With no
    // profile and no version asked for, SDL makes a legacy context: the
    // compatibility profile at the highest version the driver has. An older
    // driver still gets a context, and the entry-point check says what it lacks.
}

void set_viewport_to_drawable(SDL_Window* window) {
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    glViewport(0, 0, width, height);
}

}  // namespace

bool window_init(WindowInfo* info) {
    SDL_ClearError();  // a failed question box leaves its reason behind
    // The first failure point: SDL video, on a driver that puts windows on a screen.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("cannot start the video subsystem");
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!sdl_video::driver_shows_windows(driver)) {
        std::fprintf(stderr, "intro: no display to open a window on (SDL video driver \"%s\")\n",
                     driver != nullptr ? driver : "none");
        return false;
    }
    SDL_DisableScreenSaver();

    Uint32 style = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    SDL_DisplayMode screen = {};
    if (info->fullscreen) {
        // The mode that creating a 1920x1080 fullscreen window switches to.
        const SDL_DisplayMode wanted = {SDL_PIXELFORMAT_RGB888, WINDOW_WIDTH, WINDOW_HEIGHT, 0, nullptr};
        if (SDL_GetClosestDisplayMode(0, &wanted, &screen) == nullptr ||
            !sdl::display_mode_fits(screen.w, screen.h, SDL_BYTESPERPIXEL(screen.format))) {
            SDL_ClearError();
            return fail("the screen has no 1920x1080 display mode at 32 bits a pixel for fullscreen");
        }
        style |= SDL_WINDOW_FULLSCREEN;
        SDL_ShowCursor(SDL_DISABLE);
    } else {
        style |= SDL_WINDOW_RESIZABLE;
        SDL_GetCurrentDisplayMode(0, &screen);  // unchecked: a zero size only moves the window
    }
    // SDL sizes the client area itself, so the window's size is the client's.
    const WindowPlacement place = window_placement(screen.w, screen.h, WINDOW_WIDTH, WINDOW_HEIGHT);

    // The format is chosen when the window is created (GLX) or when the
    // context is (EGL): try each format through both steps.
    constexpr int format_count = sizeof PIXEL_FORMATS / sizeof PIXEL_FORMATS[0];
    for (int f = 0; f < format_count && info->gl_context == nullptr; ++f) {
        if (info->window != nullptr) {
            SDL_DestroyWindow(sdl_window(info));
            info->window = nullptr;
        }
        request_pixel_format(PIXEL_FORMATS[f]);
        info->window = SDL_CreateWindow("", place.x, place.y, place.width, place.height, style);
        if (info->window != nullptr) info->gl_context = SDL_GL_CreateContext(sdl_window(info));
    }
    if (info->window == nullptr) return fail("cannot create the window");
    if (info->gl_context == nullptr) return fail("cannot create an OpenGL context");
    if (SDL_GL_MakeCurrent(sdl_window(info), info->gl_context) != 0)
        return fail("cannot make the OpenGL context current");

    // What shows until the first frame is presented.
    set_viewport_to_drawable(sdl_window(info));
    glClearColor(WINDOW_BACKGROUND.red / 255.0f, WINDOW_BACKGROUND.green / 255.0f, WINDOW_BACKGROUND.blue / 255.0f,
                 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(sdl_window(info));
    return true;
}

void window_end(WindowInfo* info) {
    if (info->gl_context != nullptr) {
        SDL_GL_MakeCurrent(sdl_window(info), nullptr);
        SDL_GL_DeleteContext(info->gl_context);
    }
    // Destroying a fullscreen window also returns the display to its mode.
    if (info->window != nullptr) SDL_DestroyWindow(sdl_window(info));
    if (info->fullscreen) SDL_ShowCursor(SDL_ENABLE);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void* platform_instance() {
    return nullptr;  // SDL has no module handle to pass around
}

bool pump_messages(WindowInfo* info) {
    bool quit = false;
    // Every pending event is handled, also those after a quit.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (sdl::window_action(event)) {
            case sdl::ACTION_QUIT: quit = true; break;
            case sdl::ACTION_RESIZE: set_viewport_to_drawable(sdl_window(info)); break;
            case sdl::ACTION_NONE: break;
        }
    }
    return quit;
}

void swap_buffers(const WindowInfo* info) {
    SDL_GL_SwapWindow(sdl_window(info));
}

std::uint32_t clock_ms() {
    return SDL_GetTicks();
}

void sleep_ms(std::uint32_t milliseconds) {
    SDL_Delay(milliseconds);
}

// GLX answers with an address for any name, also for names that do not exist.
const bool GL_LOOKUP_IS_EXACT = false;

void* resolve_gl_function(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

}  // namespace shell
