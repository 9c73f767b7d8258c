// The scene drawn at any size: the whole 1920x1080 composition scaled to the
// target (render/scene_view.h says how), from the intro's scene text or a
// user's, through the intro's own entry-point table. The intro's window
// keeps its own program (render.h); this one is for everything else.
//
// Loading and building, once per context:
//
//   const GlCapabilities context = current_gl_capabilities(resolve);
//   // (where the lookup answers null for what the context lacks, as WGL's
//   // does: GlCapabilities with lookup_is_exact set)
//   const char* missing = nullptr;
//   if (!load_sized_drawing(resolve, context, &missing)) ...  // `missing` names the entry point
//   SizedScene scene;
//   if (!sized_scene_build(scene, scene_shader, {receive_log, &my_state})) ...  // the log went to receive_log
//   ...
//   sized_scene_release(scene);  // before the context closes
//
// A frame into a window or any bound framebuffer of width x height:
//
//   sized_scene_draw(scene, scene_view(width, height), mm);
//
// A frame read back, supersampled or not (see render/offscreen.h):
//
//   OffscreenTarget target;   offscreen_create(target, width, height, error);
//   SampleSums sums;          // kept from frame to frame
//   std::vector<std::uint8_t> rgba(width * height * 4);
//   draw_scene_rgba(scene, target, mm, supersample, sums, rgba.data());
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "render/gl_functions.h"
#include "render/offscreen.h"
#include "render/render.h"
#include "render/scene_view.h"
#include "render/supersample.h"

namespace render {

// Loads every entry point that drawing at any size calls: the intro's twelve
// (glUniform4fv among them, which sets the view), the framebuffer ones and
// those that give a program back.
// Returns 1; or 0 with the name of the first one missing in `missing`.
int load_sized_drawing(GlResolver resolve, const GlCapabilities& context, const char** missing);

struct SizedScene {
    std::uint32_t program = 0;
    std::int32_t view_location = -1;  // "scene_view"
    std::int32_t mm_location = -1;    // "mm"
};

// Builds the program from `scene_text` rewritten by sized_scene_text
// (render/scene_text.h, the desktop dialect). When it does not compile or
// link, its log (up to 16383 characters, with the line numbers of
// `scene_text`) goes to `log` and false is returned; false without a log
// when the entry points are not loaded. A build that fails leaves no GL
// object behind; one that succeeds holds a program until sized_scene_release.
bool sized_scene_build(SizedScene& scene, const char* scene_text, ShaderLog log);

// Gives back the scene's program (none: nothing happens) and empties `scene`.
void sized_scene_release(SizedScene& scene);

// Builds `scene` from `text`, the text of the scene file `file` (empty: a
// text of no file, the built-in one). When it does not build returns false
// with the compiler's log in `log`, each place in it written in the file's
// own lines (render/scene_file.h): the one way a scene is built from a file,
// for the captures and the player alike.
bool sized_scene_build_text(SizedScene& scene, const std::string& text, const std::string& file, std::string& log);

// Draws one frame at `mm` milliseconds over the whole viewport, showing what
// `view` shows: scene_view() of the viewport's size, or a shifted one.
void sized_scene_draw(const SizedScene& scene, const SceneView& view, std::int32_t mm);

// Draws one frame at `mm` into `target` and reads it into `rgba` (the
// target's width x height x 4 bytes, 8-bit RGBA, top row first). With a
// supersample factor N above 1, each pixel is the average in linear light
// of N x N samples spread evenly over it: N x N frames at the target's size,
// each with the view shifted by a fraction of a pixel, which are the very
// samples of a frame N times as large, with no surface N times as large.
// `sums` holds the running sums (memory kept from frame to frame).
void draw_scene_rgba(const SizedScene& scene, const OffscreenTarget& target, std::int32_t mm, int supersample,
                     SampleSums& sums, std::uint8_t* rgba);

// The same over an exposure: each pixel the average in linear light of its
// samples at every one of `times` (a shutter's sub-frames), as a camera
// gathers light while its shutter is open.
void draw_scene_rgba(const SizedScene& scene, const OffscreenTarget& target, std::span<const std::int32_t> times,
                     int supersample, SampleSums& sums, std::uint8_t* rgba);

}  // namespace render
