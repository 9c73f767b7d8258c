#include "shell/shell_logic.h"

#include <cstring>

namespace shell {

WindowPlacement window_placement(int screen_width, int screen_height, int window_width, int window_height) {
    return {(screen_width - window_width) >> 1, (screen_height - window_height) >> 1, window_width, window_height};
}

bool display_mode_fits(int width, int height, int bytes_per_pixel) {
    return width == WINDOW_WIDTH && height == WINDOW_HEIGHT && bytes_per_pixel == 4;
}

bool video_driver_shows_windows(const char* driver_name) {
    if (driver_name == nullptr) return false;
    return std::strcmp(driver_name, "offscreen") != 0 && std::strcmp(driver_name, "dummy") != 0 &&
           std::strcmp(driver_name, "evdev") != 0;
}

std::int32_t elapsed_ms(std::uint32_t now, std::uint32_t start) {
    return static_cast<std::int32_t>(now - start);
}

WindowAction window_action(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: return ACTION_QUIT;
        case SDL_KEYDOWN: return event.key.keysym.sym == SDLK_ESCAPE ? ACTION_QUIT : ACTION_NONE;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return ACTION_QUIT;
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) return ACTION_RESIZE;
            return ACTION_NONE;
        default: return ACTION_NONE;
    }
}

bool answer_means_fullscreen(int box_result, int button_id) {
    return box_result == 0 && button_id == BUTTON_YES;
}

void write_unshown_message(std::FILE* stream, const char* text, const char* caption) {
    const std::size_t length = std::strlen(text);
    const bool ends_line = length != 0 && text[length - 1] == '\n';
    if (caption[0] != '\0') std::fprintf(stream, "%s: ", caption);
    std::fprintf(stream, "%s%s", text, ends_line ? "" : "\n");
    std::fflush(stream);
}

}  // namespace shell
