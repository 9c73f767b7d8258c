// What the programs' SDL2 backends share about SDL's video: which drivers
// put a window on a screen.
#pragma once

namespace sdl_video {

// Only a driver that puts a window on a screen counts; SDL falls back to
// invisible ones ("offscreen", "dummy") when there is no display.
bool driver_shows_windows(const char* driver_name);

}  // namespace sdl_video
