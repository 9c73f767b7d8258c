#include "capture/pictures/scene_context.h"

#include "render/gl_functions.h"
#include "render/scene_file.h"
#include "render/scene_shader.h"

namespace capture {
namespace {

// The context's own surface is never drawn on: every frame goes into the
// target, so that the size is bounded by what the driver draws off the
// screen, not by the window surfaces it offers.
constexpr int SURFACE_SIDE = 16;

}  // namespace

bool open_scene(OffscreenScene& scene, int width, int height, int supersample, std::string& error,
                const std::string& shader_file) {
    std::string file_text;
    if (!shader_file.empty() && !render::read_scene_file(shader_file, file_text, error)) return false;
    scene = OffscreenScene{};
    scene.supersample = supersample;
    if (!render::headless_open(scene.context, SURFACE_SIDE, SURFACE_SIDE, error)) {
        error = "cannot draw without OpenGL: " + error;
        return false;
    }
    const char* missing = nullptr;
    if (!render::load_sized_drawing(render::headless_resolve, render::current_gl_capabilities(render::headless_resolve),
                                    &missing)) {
        error = std::string("the OpenGL context lacks the entry point ") + missing;
        close_scene(scene);
        return false;
    }
    render::KeptShaderLog failure;
    const char* text = shader_file.empty() ? render::scene_shader : file_text.c_str();
    if (!render::sized_scene_build(scene.scene, text, render::keep_shader_log(failure))) {
        // The file's text is rewritten with its own line numbers kept.
        error = shader_file.empty() ? "the scene shader did not build:\n" + failure.text
                                    : shader_file + " did not build:\n" +
                                          render::log_in_file_lines(failure.text, shader_file, 0);
        while (!error.empty() && error.back() == '\n') error.pop_back();
        close_scene(scene);
        return false;
    }
    if (!render::offscreen_create(scene.target, width, height, error)) {
        close_scene(scene);
        return false;
    }
    return true;
}

void close_scene(OffscreenScene& scene) {
    if (scene.context.gl_context) {
        render::offscreen_destroy(scene.target);
        render::sized_scene_release(scene.scene);
        render::headless_close(scene.context);
    }
    scene = OffscreenScene{};
}

void draw_scene(OffscreenScene& scene, std::int32_t milliseconds, std::uint8_t* rgba) {
    render::draw_scene_rgba(scene.scene, scene.target, milliseconds, scene.supersample, scene.sums, rgba);
}

}  // namespace capture
