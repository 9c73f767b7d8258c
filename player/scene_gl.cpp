#include "player/scene_gl.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "player/hud.h"
#include "render/gl_functions.h"
#include "render/offscreen.h"
#include "render/scene_shader.h"
#include "render/shader_program.h"
#include "render/sized_scene.h"

namespace player {
namespace {

render::SizedScene scene;
bool framebuffers_loaded = false;
// Where a scaled frame is drawn before it is scaled up to the window.
render::OffscreenTarget scaled_target;

GLuint overlay_texture = 0;

constexpr int BAND_ALIGNMENT = 64;

}  // namespace

bool scene_start(render::GlResolver resolve, bool lookup_is_exact, bool& scale_ok, std::string& error) {
    render::GlCapabilities context = lookup_is_exact ? render::GlCapabilities{} : render::current_gl_capabilities(resolve);
    context.lookup_is_exact = lookup_is_exact;
    if (!render::load_gl_functions(resolve, context)) {
        error = std::string("this OpenGL lacks the entry point ") + render::missing_gl_function();
        return false;
    }
    if (const char* lacking = render::load_release_functions(resolve, context)) {
        error = std::string("this OpenGL lacks the entry point ") + lacking;
        return false;
    }
    framebuffers_loaded = render::load_framebuffer_functions(resolve, context) != 0;
    scale_ok = framebuffers_loaded;
    std::string log;
    if (!scene_use_text(render::scene_shader, log)) {
        error = "the built-in scene did not build:\n" + log;
        return false;
    }
    return true;
}

bool scene_use_text(const std::string& text, std::string& log) {
    render::SizedScene built;
    render::KeptShaderLog failure;
    if (!render::sized_scene_build(built, text.c_str(), render::keep_shader_log(failure))) {
        log = failure.failed ? failure.text : "no program was made";
        return false;
    }
    render::sized_scene_release(scene);
    scene = built;
    return true;
}

void scene_end() {
    render::sized_scene_release(scene);
    render::offscreen_destroy(scaled_target);
    if (overlay_texture != 0) glDeleteTextures(1, &overlay_texture);
    overlay_texture = 0;
}

// The one place the scene is drawn: into the window's own back buffer at its
// size, or into a smaller picture that the last band scales up to it.
void draw_scene(std::int32_t milliseconds, int width, int height, double scale, int band, int bands) {
    const bool scaled = scale < 1 && framebuffers_loaded;
    int target_width = width, target_height = height;
    if (scaled) {
        target_width = std::max(1, static_cast<int>(std::lround(width * scale)));
        target_height = std::max(1, static_cast<int>(std::lround(height * scale)));
        if (scaled_target.width != target_width || scaled_target.height != target_height) {
            render::offscreen_destroy(scaled_target);
            std::string error;
            if (!render::offscreen_create(scaled_target, target_width, target_height, error)) {
                // Too large a picture or none at all: the window's size instead.
                std::fprintf(stderr, "intro-player: %s; drawing at the window's size\n", error.c_str());
                framebuffers_loaded = false;
                draw_scene(milliseconds, width, height, 1, band, bands);
                return;
            }
        }
        render::offscreen_bind(scaled_target);
    } else {
        glViewport(0, 0, width, height);
    }
    // Bands of whole 64-row strips: a software rasterizer works in tiles of
    // that size, and a tile cut by a band's edge would be gone over twice.
    const int strips = (target_height + BAND_ALIGNMENT - 1) / BAND_ALIGNMENT;
    const int first = std::min(target_height, strips * band / bands * BAND_ALIGNMENT);
    const int end = std::min(target_height, strips * (band + 1) / bands * BAND_ALIGNMENT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, first, target_width, end - first);
    render::sized_scene_draw(scene, render::scene_view(target_width, target_height), milliseconds);
    glDisable(GL_SCISSOR_TEST);
    if (scaled && band == bands - 1) render::offscreen_present(scaled_target, width, height);
    if (scaled && band != bands - 1) render::offscreen_unbind(width, height);
}

void finish_drawing() {
    glFinish();
}

void draw_overlay(const capture::Canvas& canvas, int x, int y, int window_width, int window_height,
                  std::uint8_t background_alpha) {
    if (canvas.width <= 0 || canvas.height <= 0 || window_width <= 0 || window_height <= 0) return;
    std::vector<std::uint8_t> pixels = canvas.rgba;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i] == OVERLAY_BACKGROUND.r && pixels[i + 1] == OVERLAY_BACKGROUND.g &&
            pixels[i + 2] == OVERLAY_BACKGROUND.b)
            pixels[i + 3] = background_alpha;
    }
    // The fixed-function stage draws the overlay: no program.
    if (void* use_program = render::gl_functions[render::SLOT_USE_PROGRAM])
        reinterpret_cast<PFNGLUSEPROGRAMPROC>(use_program)(0);
    glViewport(0, 0, window_width, window_height);
    if (overlay_texture == 0) glGenTextures(1, &overlay_texture);
    glBindTexture(GL_TEXTURE_2D, overlay_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, canvas.width, canvas.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Window pixels to the unchanged identity transform's -1..1, y up; the
    // canvas's first row is its top.
    const auto gx = [&](int px) { return 2.0f * float(px) / float(window_width) - 1.0f; };
    const auto gy = [&](int py) { return 1.0f - 2.0f * float(py) / float(window_height); };
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(gx(x), gy(y));
    glTexCoord2f(1, 0);
    glVertex2f(gx(x + canvas.width), gy(y));
    glTexCoord2f(1, 1);
    glVertex2f(gx(x + canvas.width), gy(y + canvas.height));
    glTexCoord2f(0, 1);
    glVertex2f(gx(x), gy(y + canvas.height));
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace player
