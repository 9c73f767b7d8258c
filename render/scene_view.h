// The scene at any size: which part of the 1920x1080 composition a target of
// another size shows (the scene text is rewritten to show it in
// render/scene_text.h). No GL here: this builds for every target, the
// browser's included.
//
// The scene measures every pixel position against the 1920x1080 window it
// was composed for. A target of W x H pixels shows the same composition
// scaled: its pixel p (window coordinates, origin at the lower left, as
// gl_FragCoord.xy) shows the composition's point
//
//     p' = p * scale + offset,   scale = max(1920 / W, 1080 / H),
//                                offset = (960, 540) - (W / 2, H / 2) * scale.
//
// At 1920x1080 scale is 1 and offset 0: the very pixels of the intro's
// window. At any 16:9 size the whole composition fills the target. At
// another aspect the whole 16:9 composition is fitted and centred and the
// scene goes on beyond it, wider sideways (2560x1080) or taller (1000x1000):
// no bars, no distortion, and the mirror axis stays at the target's centre.
#pragma once

namespace render {

struct SceneView {
    float scale = 1.0f;
    float offset_x = 0.0f;
    float offset_y = 0.0f;
};

// The view of a target of width x height pixels (both at least 1).
SceneView scene_view(int width, int height);

// The same view moved by (dx, dy) of the target's pixels: where one sample of
// a supersampled pixel looks.
SceneView scene_view_shifted(const SceneView& view, float dx, float dy);

// Where sample `index` (0 to factor - 1) of a pixel split `factor` times
// along an axis lies, in pixels from the pixel's centre: (index + 0.5) /
// factor - 0.5. The factor x factor samples of a pixel are those of a target
// factor times as large.
float supersample_offset(int index, int factor);

// The uniform's value for a view: (scale, scale, offset_x, offset_y). The
// rewritten scene text (render/scene_text.h) reads it.
void scene_view_uniform(const SceneView& view, float value[4]);

}  // namespace render
