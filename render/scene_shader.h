// The fragment shader that computes every pixel of the scene from its window
// position and the uniform "mm" (milliseconds since the frame loop began).
#pragma once

namespace render {

extern const char* const scene_shader;

}  // namespace render
