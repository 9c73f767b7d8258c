// The intro's entry on SDL2.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdlib>

#include "shell/intro.h"
#include "shell/intro_parts.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

shell::WindowInfo window_info = {nullptr, nullptr, nullptr, nullptr, 0, "zu_"};

// The render thread and the sound device run until the process ends. exit()
// would run the libraries' exit handlers and destructors (the sound
// backend's among them) while both are still running, so the process ends
// without them; nothing is left to flush.
[[noreturn]] void end_process(int code) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::quick_exit(code);
}

}  // namespace

int main() {
    SDL_SetMainReady();
    end_process(shell::run_intro(&window_info, shell::intro_parts()));
}
