// The scene ready to draw without a display, at any size: a headless GL
// context holding the scene program that shows the whole 1920x1080
// composition at the target's size (render/sized_scene.h), and an offscreen
// target of that size. At 1920x1080 without supersampling its pixels are
// the intro's own. What the captures, their tests and benchmarks draw with.
#pragma once

#include <cstdint>
#include <string>

#include "render/headless_context.h"
#include "render/offscreen.h"
#include "render/sized_scene.h"
#include "render/supersample.h"

namespace render {

// The most samples along each side of a pixel that the tools take: 16
// passes a frame.
inline constexpr int MAX_SUPERSAMPLE = 4;

struct HeadlessScene {
    HeadlessContext context;
    SizedScene scene;
    OffscreenTarget target;
    SampleSums sums;  // kept from frame to frame
    int supersample = 1;
};

// Opens the context, builds the program and makes a width x height target.
// With `shader_file`, the scene's fragment shader is that file's text
// instead of the built-in one (intro-capture shader writes that one out).
// On failure returns false with the reason in `error` (the shader
// compiler's log, in the file's lines for a file, or the driver's limit the
// size exceeds) and leaves nothing open.
bool headless_scene_open(HeadlessScene& scene, int width, int height, int supersample, std::string& error,
                         const std::string& shader_file = "");

void headless_scene_close(HeadlessScene& scene);

// Gives the scene a new target of width x height, for a tool that draws at
// several sizes. On failure (a size beyond the driver's limit) returns false
// with the reason in `error`, and the scene has no target until one is made.
bool headless_scene_resize(HeadlessScene& scene, int width, int height, std::string& error);

// Draws the frame at `milliseconds` and reads it into `rgba` (width x height
// x 4 bytes, 8-bit RGBA, top row first), each pixel the average of
// supersample x supersample samples.
void headless_scene_draw(HeadlessScene& scene, std::int32_t milliseconds, std::uint8_t* rgba);

}  // namespace render
