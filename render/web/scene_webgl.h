// The scene drawn through WebGL2 (OpenGL ES 3.0) at any size: the page's
// form of the shader program and the frame. Needs a current WebGL2 context.
#pragma once

#include <cstdint>

#include "render/render.h"

namespace render {

// Compiles and links the scene for GLSL ES 3.00 with a vertex stage that
// covers the viewport with one triangle. A failed compile or link is shown
// through `show` with its log and an empty caption. Returns 1 when the
// program is ready, 0 when not (nothing will be drawn).
int scene_webgl_init(ShowMessage show);

// One frame at `width`×`height` pixels: the whole composition fitted into
// the viewport, the scene's time set to `elapsed_ms`.
void scene_webgl_draw(std::int32_t elapsed_ms, int width, int height);

// Deletes the program; a later scene_webgl_init builds it anew.
void scene_webgl_end();

}  // namespace render
