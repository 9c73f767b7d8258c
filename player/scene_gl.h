// Everything the player draws with GL: the scene (from the built-in text or
// a file's) at any size, and the overlays on top of it. Needs the window's
// GL context current.
#pragma once

#include <cstdint>
#include <string>

#include "pictures/canvas.h"
#include "render/render.h"

namespace player {

// Loads the GL entry points and builds the built-in scene. False, with the
// reason in `error`, when the context lacks an entry point the scene needs.
// Without framebuffer objects it still draws, but only at the window's own
// size (`scale_ok` false).
bool scene_start(render::GlResolver resolve, bool lookup_is_exact, bool& scale_ok, std::string& error);

// Builds a program from `text`, the text of the scene file `file` (empty:
// the built-in one); when it builds, the scene is drawn with it from now on,
// otherwise the one before stays and `log` holds the compiler's log, in the
// file's own lines.
bool scene_use_text(const std::string& text, const std::string& file, std::string& log);

// Draws band `band` of `bands` (equal bands of rows, from the foot up) of
// the scene at `milliseconds`: the whole 1920x1080 composition shown in the
// window of `width` by `height` pixels, computed at `scale` times that size
// and scaled up to it once the last band is drawn. A frame may be drawn as
// one band, or as several with a look at the input between them.
void draw_scene(std::int32_t milliseconds, int width, int height, double scale, int band, int bands);

// Waits until everything drawn so far is done.
void finish_drawing();

// Lays `canvas` over what is drawn, by its own alpha, with its top left
// corner at window pixel (x, y).
void draw_overlay(const pictures::Canvas& canvas, int x, int y, int window_width, int window_height);

}  // namespace player
