// The intro: asks whether to run fullscreen, opens the window, starts the
// song and draws the scene until Escape or the window is closed.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "audio/sound.h"
#include "render/render.h"
#include "shell/frame_loop.h"
#include "shell/message.h"
#include "shell/window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

shell::WindowInfo window_info = {0, nullptr, nullptr, 0, "zu_"};

// The render thread and the sound device run until the process ends. exit()
// would run the libraries' exit handlers and destructors (the sound
// backend's among them) while both are still running, so the process ends
// without them; nothing is left to flush.
[[noreturn]] void end_process() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::quick_exit(0);
}

}  // namespace

int main() {
    SDL_SetMainReady();
    if (shell::ask_fullscreen(window_info.class_name)) ++window_info.fullscreen;

    if (!shell::window_init(&window_info)) {
        shell::window_end(&window_info);
        shell::show_message(SDL_MESSAGEBOX_WARNING, "window_init()!", "error");
        return 0;
    }
    if (!render::intro_init(shell::resolve_gl_function, shell::show_plain_message)) {
        shell::window_end(&window_info);
        char text[160];
        std::snprintf(text, sizeof text, "This OpenGL lacks the entry point %s.", render::missing_gl_function());
        shell::show_message(SDL_MESSAGEBOX_WARNING, text, "error");
        return 0;
    }
    audio::sound_start();
    const std::uint32_t start = SDL_GetTicks();

    shell::frame_loop(window_info, start);

    shell::window_end(&window_info);
    end_process();
}
