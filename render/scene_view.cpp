/*
 * Works out a target's view as one scale and an offset, shifts it for supersampling, and packs it
 * into the four floats the rewritten shader reads.
 */
#include "render/scene_view.h"

#include <algorithm>

#include "render/render.h"

namespace render {

SceneView scene_view(int width, int height) {
    // In double, rounded once: at 16:9 sizes such as 480x270 and 3840x2160
    // every value is exact.
    const double scale = std::max(double(SCENE_WIDTH) / width, double(SCENE_HEIGHT) / height);
    SceneView view;
    view.scale = static_cast<float>(scale);
    // The target's centre lands on the composition's centre: at 1000x1000 the scale is 1.92, so
    // the offsets are 0 and 540 - 960 = -420.
    view.offset_x = static_cast<float>(SCENE_WIDTH * 0.5 - width * 0.5 * scale);
    view.offset_y = static_cast<float>(SCENE_HEIGHT * 0.5 - height * 0.5 * scale);
    return view;
}

SceneView scene_view_shifted(const SceneView& view, float dx, float dy) {
    SceneView shifted = view;
    shifted.offset_x = view.offset_x + dx * view.scale;
    shifted.offset_y = view.offset_y + dy * view.scale;
    return shifted;
}

float supersample_offset(int index, int factor) {
    return (static_cast<float>(index) + 0.5f) / static_cast<float>(factor) - 0.5f;
}

void scene_view_uniform(const SceneView& view, float value[4]) {
    value[0] = view.scale;
    value[1] = view.scale;
    value[2] = view.offset_x;
    value[3] = view.offset_y;
}

}  // namespace render
