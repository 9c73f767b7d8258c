// The shell's decisions that need no platform: where a centred window goes,
// how the clock becomes the scene's time, and how a message reaches the user
// when no box can be shown.
#pragma once

#include <cstdint>
#include <cstdio>

namespace shell {

// The background painted before the first frame is presented.
struct Colour {
    std::uint8_t red, green, blue;
};
inline constexpr Colour WINDOW_BACKGROUND = {48, 32, 16};

struct WindowPlacement {
    int x, y, width, height;
};

// Centres a window of the given outer size on the screen. The halving is an
// arithmetic shift, so an odd negative difference rounds down: -39 gives -20.
WindowPlacement window_placement(int screen_width, int screen_height, int window_width, int window_height);

// The milliseconds since `start`, across the wrap of the 32-bit clock;
// negative only after 2^31 ms of running.
std::int32_t elapsed_ms(std::uint32_t now, std::uint32_t start);

// A message that no box could show, as one or more lines on `stream`:
// "caption: text", or the text alone under an empty caption.
void write_unshown_message(std::FILE* stream, const char* text, const char* caption);

}  // namespace shell
