// The SDL2 backend's decisions, apart from the calls that carry them out:
// what an event means, what the question's answer was.
#pragma once

#include <SDL.h>

namespace shell::sdl {

// Pixel formats asked for, best first: double-buffered RGBA 8/8/8/8 with 32
// depth bits, else the closest the system has.
struct PixelFormat {
    int alpha_bits;
    int depth_bits;
};
inline constexpr PixelFormat PIXEL_FORMATS[] = {{8, 32}, {8, 24}, {8, 16}, {0, 24}, {0, 16}};

// A fullscreen mode has to be exactly the window's size at 32 bits a pixel.
bool display_mode_fits(int width, int height, int bytes_per_pixel);

enum WindowAction { ACTION_NONE, ACTION_QUIT, ACTION_RESIZE };

// Escape and closing the window quit; a size change resets the viewport.
WindowAction window_action(const SDL_Event& event);

// The question's buttons.
enum QuestionButton { BUTTON_YES = 1, BUTTON_NO = 2 };

// Fullscreen only on Yes from a box that was shown; No, Escape, a closed box
// and a box that could not be shown all mean windowed.
bool answer_means_fullscreen(int box_result, int button_id);

}  // namespace shell::sdl
