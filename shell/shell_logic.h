// The shell's decisions, apart from the calls that carry them out: where the
// window goes, what an event means, how a message reaches the user without a
// box, and how the clock becomes the scene's time.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <cstdio>

namespace shell {

inline constexpr int WINDOW_WIDTH = 1920;
inline constexpr int WINDOW_HEIGHT = 1080;

// The background painted before the first frame is presented.
inline constexpr std::uint8_t BACKGROUND_RED = 48;
inline constexpr std::uint8_t BACKGROUND_GREEN = 32;
inline constexpr std::uint8_t BACKGROUND_BLUE = 16;

// Pixel formats asked for, best first: double-buffered RGBA 8/8/8/8 with 32
// depth bits, else the closest the system has.
struct PixelFormat {
    int alpha_bits;
    int depth_bits;
};
inline constexpr PixelFormat PIXEL_FORMATS[] = {{8, 32}, {8, 24}, {8, 16}, {0, 24}, {0, 16}};

struct WindowPlacement {
    int x, y, width, height;
};

// Centres a window of the given outer size on the screen. The halving is an
// arithmetic shift, so an odd negative difference rounds down: -39 gives -20.
WindowPlacement window_placement(int screen_width, int screen_height, int window_width, int window_height);

// A fullscreen mode has to be exactly the window's size at 32 bits a pixel.
bool display_mode_fits(int width, int height, int bytes_per_pixel);

// Only a driver that puts a window on a screen counts; SDL falls back to
// invisible ones ("offscreen", "dummy") when there is no display.
bool video_driver_shows_windows(const char* driver_name);

// The milliseconds since `start`, across the wrap of the 32-bit clock;
// negative only after 2^31 ms of running.
std::int32_t elapsed_ms(std::uint32_t now, std::uint32_t start);

enum WindowAction { ACTION_NONE, ACTION_QUIT, ACTION_RESIZE };

// Escape and closing the window quit; a size change resets the viewport.
WindowAction window_action(const SDL_Event& event);

// The question's buttons.
enum QuestionButton { BUTTON_YES = 1, BUTTON_NO = 2 };

// Fullscreen only on Yes from a box that was shown; No, Escape, a closed box
// and a box that could not be shown all mean windowed.
bool answer_means_fullscreen(int box_result, int button_id);

// A message that no box could show, as one or more lines on `stream`:
// "caption: text", or the text alone under an empty caption.
void write_unshown_message(std::FILE* stream, const char* text, const char* caption);

}  // namespace shell
