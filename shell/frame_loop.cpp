// Platform code (SDL2 events, clock and buffer swap).
#include "shell/frame_loop.h"

#include "render/render.h"
#include "shell/shell_logic.h"

namespace shell {

void frame_loop(const WindowInfo& info, std::uint32_t start) {
    int done = 0;
    while (!done) {
        const std::int32_t elapsed = elapsed_ms(SDL_GetTicks(), start);
        // Every pending event is handled, also those after a quit.
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (handle_window_event(info, event)) done = 1;
        }
        render::draw_frame(elapsed);
        SDL_GL_SwapWindow(info.window);
        SDL_Delay(1);
    }
}

}  // namespace shell
