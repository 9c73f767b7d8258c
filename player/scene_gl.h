// Everything the player draws with GL: the scene (from the built-in text or
// a file's) at any size, and the overlays on top of it. Needs the window's
// GL context current.
#pragma once

#include <cstdint>
#include <string>

#include "capture/pictures/canvas.h"
#include "render/render.h"

namespace player {

// Loads the GL entry points and builds the built-in scene. False, with the
// reason in `error`, when the context lacks an entry point the scene needs.
// Without framebuffer objects it still draws, but only at the window's own
// size (`scale_ok` false).
bool scene_start(render::GlResolver resolve, bool lookup_is_exact, bool& scale_ok, std::string& error);

// Builds a program from `text`; when it builds, the scene is drawn with it
// from now on (the one before is given back), otherwise the one before stays
// and `log` holds the compiler's log, in the text's own line numbers.
bool scene_use_text(const std::string& text, std::string& log);

// Gives back every GL object the scene and the overlays hold, while the
// context is still current.
void scene_end();

// Draws band `band` of `bands` (equal bands of rows, from the foot up) of
// the scene at `milliseconds`: the whole 1920x1080 composition shown in the
// window of `width` by `height` pixels, computed at `scale` times that size
// and scaled up to it once the last band is drawn. A frame may be drawn as
// one band, or as several with a look at the input between them.
void draw_scene(std::int32_t milliseconds, int width, int height, double scale, int band, int bands);

// Waits until everything drawn so far is done.
void finish_drawing();

// Draws `canvas` with its top left corner at window pixel (x, y), its
// pixels in OVERLAY_BACKGROUND at `background_alpha` (0 to 255), the rest
// opaque.
void draw_overlay(const capture::Canvas& canvas, int x, int y, int window_width, int window_height,
                  std::uint8_t background_alpha);

}  // namespace player
