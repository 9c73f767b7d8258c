// Everything the player draws with GL: the scene (from the built-in text or
// a file's) and the overlays on top of it. Needs the window's GL context
// current.
#pragma once

#include <cstdint>
#include <string>

#include "capture/pictures/canvas.h"
#include "render/render.h"

namespace player {

// Loads the GL entry points and builds the built-in scene. False, with the
// reason in `error`, when the context lacks an entry point.
bool scene_start(render::GlResolver resolve, std::string& error);

// Builds a program from `text`; when it builds, the scene is drawn with it
// from now on, otherwise the one before stays and `log` holds the
// compiler's log. `added_lines`: the lines of the text handed to the
// compiler before `text`'s first, for the log's line numbers.
bool scene_use_text(const std::string& text, std::string& log, int& added_lines);

// Rows of the window, counted from its foot as GL counts them.
struct Rows {
    int first;
    int count;
};

// Draws the scene at `milliseconds` into `rows` of the window, `width` by
// `height` pixels, computed at `scale` times that size and scaled up. A
// frame may be drawn in bands of rows, one after the other.
void draw_scene(std::int32_t milliseconds, int width, int height, double scale, Rows rows);

// Waits until everything drawn so far is done.
void finish_drawing();

// Draws `canvas` with its top left corner at window pixel (x, y), its
// pixels in OVERLAY_BACKGROUND at `background_alpha` (0 to 255), the rest
// opaque.
void draw_overlay(const capture::Canvas& canvas, int x, int y, int window_width, int window_height,
                  std::uint8_t background_alpha);

}  // namespace player
