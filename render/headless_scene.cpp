/*
 * Opens a drawing scene in stages, each needing the ones before it: context, entry points,
 * program, offscreen target. A stage that fails puts the reason in `error` and, once the context
 * exists, closes what the earlier stages made. Drawing goes into the scene's target, and a resize
 * replaces that target alone, leaving context and program in place.
 */
#include "render/headless_scene.h"

#include "command_line/command_line.h"
#include "render/gl_functions.h"
#include "render/scene_file.h"
#include "render/scene_shader.h"

namespace render {
namespace {

// The context's own surface is never drawn on: every frame goes into the
// target, so that the size is bounded by what the driver draws off the
// screen, not by the window surfaces it offers.
constexpr int SURFACE_SIDE = 16;

}  // namespace

bool headless_scene_open(HeadlessScene& scene, int width, int height, int supersample, std::string& error,
                         const std::string& shader_file) {
    std::string file_text;
    // Read before the context opens, so that an unreadable file returns with nothing to close and
    // `scene` untouched.
    if (!shader_file.empty() && !read_scene_file(shader_file, file_text, error)) {
        error = "cannot read " + command_line::quote(shader_file) + ": " + error;
        return false;
    }
    scene = HeadlessScene{};
    scene.supersample = supersample;
    if (!headless_open(scene.context, SURFACE_SIDE, SURFACE_SIDE, error)) {
        error = "cannot draw without OpenGL: " + error;
        return false;
    }
    const char* missing = nullptr;
    if (!load_sized_drawing(headless_resolve, current_gl_capabilities(headless_resolve), &missing)) {
        error = std::string("the OpenGL context lacks the entry point ") + missing;
        headless_scene_close(scene);
        return false;
    }
    std::string log;
    if (!sized_scene_build_text(scene.scene, shader_file.empty() ? scene_shader : file_text,
                                command_line::escaped(shader_file), log)) {
        error = (shader_file.empty() ? std::string("the scene shader") : command_line::quote(shader_file)) +
                " did not build:\n" + log;
        while (!error.empty() && error.back() == '\n') error.pop_back();
        headless_scene_close(scene);
        return false;
    }
    if (!offscreen_create(scene.target, width, height, error)) {
        headless_scene_close(scene);
        return false;
    }
    return true;
}

void headless_scene_close(HeadlessScene& scene) {
    // GL objects can be deleted only while their context exists, so the context goes last. After a
    // partial opening the target still holds zero names, which offscreen_destroy skips; a second
    // close finds gl_context null and only resets the struct.
    if (scene.context.gl_context) {
        offscreen_destroy(scene.target);
        sized_scene_release(scene.scene);
        headless_close(scene.context);
    }
    scene = HeadlessScene{};
}

bool headless_scene_resize(HeadlessScene& scene, int width, int height, std::string& error) {
    // offscreen_create overwrites the target's names without deleting them, so the old objects
    // must go first.
    offscreen_destroy(scene.target);
    return offscreen_create(scene.target, width, height, error);
}

void headless_scene_draw(HeadlessScene& scene, std::int32_t milliseconds, std::uint8_t* rgba) {
    draw_scene_rgba(scene.scene, scene.target, milliseconds, scene.supersample, scene.sums, rgba);
}

}  // namespace render
