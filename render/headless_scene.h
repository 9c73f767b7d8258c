// The scene ready to draw without a display, at any size: a headless GL
// context holding the scene program that shows the whole 1920x1080
// composition at the target's size (render/sized_scene.h), and an offscreen
// target of that size. At 1920x1080 without supersampling its pixels are
// the intro's own.
#pragma once

#include <cstdint>
#include <string>

#include "render/headless_context.h"
#include "render/offscreen.h"
#include "render/sized_scene.h"
#include "render/supersample.h"

namespace capture {

// The most samples along each side of a pixel that --supersample takes.
inline constexpr int MAX_SUPERSAMPLE = 4;

struct OffscreenScene {
    render::HeadlessContext context;
    render::SizedScene scene;
    render::OffscreenTarget target;
    render::SampleSums sums;  // kept from frame to frame
    int supersample = 1;
};

// Opens the context, builds the program and makes a width x height target.
// With `shader_file`, the scene's fragment shader is that file's text
// instead of the built-in one (intro-capture shader writes that one out).
// On failure returns false with a message for the user in `error` (the
// shader compiler's log, in the file's lines for a file, or the driver's
// limit the size exceeds) and leaves nothing open.
bool open_scene(OffscreenScene& scene, int width, int height, int supersample, std::string& error,
                const std::string& shader_file = "");

void close_scene(OffscreenScene& scene);

// Draws the frame at `milliseconds` and reads it into `rgba` (width x height
// x 4 bytes, 8-bit RGBA, top row first), each pixel the average of
// supersample x supersample samples.
void draw_scene(OffscreenScene& scene, std::int32_t milliseconds, std::uint8_t* rgba);

}  // namespace capture
