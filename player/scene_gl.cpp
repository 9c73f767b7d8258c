#include "player/scene_gl.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "player/hud.h"
#include "render/gl_functions.h"
#include "render/shader_program.h"

namespace player {
namespace {

// The compiler's log reaches us through the renderer's message callback,
// which takes no context of its own.
std::string build_log;
bool build_failed = false;

void keep_build_log(const char* text, const char*) {
    build_failed = true;
    build_log = text;
}

GLuint overlay_texture = 0;

}  // namespace

bool scene_start(render::GlResolver resolve, std::string& error) {
    build_failed = false;
    if (!render::intro_init(resolve, keep_build_log)) {
        error = std::string("this OpenGL lacks the entry point ") + render::missing_gl_function();
        return false;
    }
    if (build_failed) {
        error = "the built-in scene did not build:\n" + build_log;
        return false;
    }
    return true;
}

bool scene_use_text(const std::string& text, std::string& log, int& added_lines) {
    build_failed = false;
    build_log.clear();
    added_lines = 0;
    std::uint32_t program = 0;
    render::build_shader_program(&program, text.c_str(), keep_build_log);
    if (build_failed || program == 0) {
        log = build_failed ? build_log : "no program was made";
        return false;
    }
    render::shader_program = program;
    return true;
}

// The one place the scene is drawn: until the renderer draws at any size,
// the scene is measured against 1920x1080 from the window's lower left corner,
// as the intro's window shows it, and the scale is not applied.
void draw_scene(std::int32_t milliseconds, int width, int height, double scale, Rows rows) {
    (void)scale;
    glViewport(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, rows.first, width, rows.count);
    render::draw_frame(milliseconds);
    glDisable(GL_SCISSOR_TEST);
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
