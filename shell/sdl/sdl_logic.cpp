/*
 * Plain functions of their arguments: they keep no state, and window_init and pump_messages act on
 * what they answer.
 */
#include "shell/sdl/sdl_logic.h"

#include "shell/platform.h"

namespace shell::sdl {

bool display_mode_fits(int width, int height, int bytes_per_pixel) {
    return width == WINDOW_WIDTH && height == WINDOW_HEIGHT && bytes_per_pixel == 4;
}

WindowAction window_action(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: return ACTION_QUIT;
        case SDL_KEYDOWN: return event.key.keysym.sym == SDLK_ESCAPE ? ACTION_QUIT : ACTION_NONE;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return ACTION_QUIT;
            // SIZE_CHANGED also comes when the program itself changes the size, which
            // SDL_WINDOWEVENT_RESIZED does not report.
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) return ACTION_RESIZE;
            return ACTION_NONE;
        default: return ACTION_NONE;
    }
}

bool answer_means_fullscreen(int box_result, int button_id) {
    // A failed box gives a negative result, so its button id is not consulted.
    return box_result == 0 && button_id == BUTTON_YES;
}

}  // namespace shell::sdl
