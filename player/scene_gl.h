// Everything the player draws with GL: the scene (from the built-in text or
// a file's) at any size, and the overlays on top of it. Needs the window's
// GL context current.
#pragma once

#include <cstdint>
#include <string>

#include "pictures/canvas.h"
#include "player/frame_pieces.h"
#include "render/render.h"

namespace player {

// Loads the GL entry points and builds the built-in scene. False, with the
// reason in `error`, when the context lacks an entry point the scene needs.
// Without framebuffer objects it still draws, but only at the window's own
// size (`scale_ok` false).
bool scene_start(render::GlResolver resolve, bool lookup_is_exact, bool& scale_ok, std::string& error);

// Builds a program from `text`, the text of the scene file `file` (empty:
// the built-in one); when it builds, the scene is drawn with it from now on
// (the one before is given back), otherwise the one before stays and `log`
// holds the compiler's log, in the file's own lines.
bool scene_use_text(const std::string& text, const std::string& file, std::string& log);

// Gives back every GL object the scene and the overlays hold, while the
// context is still current.
void scene_end();

// The picture a frame of the scene is drawn into, for a window of
// window_width x window_height: off the screen at `scale` times its size
// where framebuffer objects exist (so that the window shows nothing
// half-drawn, and a size it takes meanwhile never meets a frame begun at
// another), else the window's own back buffer.
struct ScenePicture {
    int width, height;
    bool offscreen;
};
ScenePicture scene_picture(int window_width, int window_height, double scale);

// Draws one piece of the picture (pieces from player/frame_pieces.h) of the
// scene at `milliseconds`: the whole 1920x1080 composition fitted to the
// picture.
void draw_scene_piece(std::int32_t milliseconds, const ScenePicture& picture, const PieceRect& piece);

// Reads the finished picture back, RGBA, top row first.
void read_scene_picture(const ScenePicture& picture, std::uint8_t* rgba);

// Puts the finished picture on the window's back buffer, scaled to it.
void present_scene(const ScenePicture& picture, int window_width, int window_height);

// The largest window the scene is drawn for: what the driver draws into,
// by its viewport, renderbuffer and texture limits (0: no limit known).
void drawable_limit(int& max_width, int& max_height);

// Waits until everything drawn so far is done.
void finish_drawing();

// Lays `canvas` over what is drawn, by its own alpha, with its top left
// corner at window pixel (x, y).
void draw_overlay(const pictures::Canvas& canvas, int x, int y, int window_width, int window_height);

}  // namespace player
