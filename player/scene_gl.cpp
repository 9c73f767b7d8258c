/*
 * Draws the scene and the overlays, sharing one built scene, one offscreen target and one overlay
 * texture between the calls. scene_start comes first, because it loads the GL entry points that
 * the rest relies on. For each frame scene_picture picks the target and its size, and the
 * ScenePicture it returns must go unchanged to the draw, read and present calls, which follow its
 * offscreen flag. Overlays go on after present_scene, straight into the window's back buffer.
 */
#include "player/scene_gl.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/gl_functions.h"
#include "render/offscreen.h"
#include "render/scene_shader.h"
#include "render/shader_program.h"
#include "render/sized_scene.h"

namespace player {
namespace {

render::SizedScene scene;
// Set by scene_start and cleared by scene_picture when a target cannot be made, so that later
// frames do not try again.
bool framebuffers_loaded = false;
// Where a frame is drawn before it goes, scaled, to the window.
render::OffscreenTarget picture_target;

// Made by the first draw_overlay and reused after that; 0 means there is none.
GLuint overlay_texture = 0;

}  // namespace

bool scene_start(render::GlResolver resolve, bool lookup_is_exact, bool& scale_ok, std::string& error) {
    // Where the lookup may give an address for a name that does not exist, a non-null answer
    // proves nothing, so the context's own capabilities are read too.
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
    if (!scene_use_text(render::scene_shader, "", log)) {
        error = "the built-in scene did not build:\n" + log;
        return false;
    }
    return true;
}

bool scene_use_text(const std::string& text, const std::string& file, std::string& log) {
    // Built apart from the scene in use, which is released only once the new one is complete: a
    // text that fails to build leaves the picture as it was.
    render::SizedScene built;
    if (!render::sized_scene_build_text(built, text, file, log)) return false;
    render::sized_scene_release(scene);
    scene = built;
    return true;
}

void scene_end() {
    render::sized_scene_release(scene);
    render::offscreen_destroy(picture_target);
    if (overlay_texture != 0) glDeleteTextures(1, &overlay_texture);
    overlay_texture = 0;
}

ScenePicture scene_picture(int window_width, int window_height, double scale) {
    if (framebuffers_loaded) {
        // Rounded to the nearest pixel and never below 1: 1920 at scale 0.5 gives 960, while 1 at
        // 0.25 rounds to 0 and is raised to 1.
        const int width = std::max(1, static_cast<int>(std::lround(window_width * scale)));
        const int height = std::max(1, static_cast<int>(std::lround(window_height * scale)));
        if (picture_target.width == width && picture_target.height == height) return {width, height, true};
        render::offscreen_destroy(picture_target);
        std::string error;
        if (render::offscreen_create(picture_target, width, height, error)) return {width, height, true};
        // Too large a picture, or none at all: the window's own buffer instead.
        std::fprintf(stderr, "intro-player: %s; drawing into the window at its size\n", error.c_str());
        framebuffers_loaded = false;
    }
    // `scale` has no effect on this path: the back buffer is as large as the window.
    return {window_width, window_height, false};
}

void draw_scene_piece(std::int32_t milliseconds, const ScenePicture& picture, const PieceRect& piece) {
    if (picture.offscreen) {
        render::offscreen_bind(picture_target);
    } else {
        glViewport(0, 0, picture.width, picture.height);
    }
    // The scissor alone confines drawing to the piece. The view is still worked out from the whole
    // picture, so neighbouring pieces join. It is switched off afterwards, or it would clip
    // whatever is drawn next.
    glEnable(GL_SCISSOR_TEST);
    glScissor(piece.x, piece.y, piece.width, piece.height);
    render::sized_scene_draw(scene, render::scene_view(picture.width, picture.height), milliseconds);
    glDisable(GL_SCISSOR_TEST);
}

void read_scene_picture(const ScenePicture& picture, std::uint8_t* rgba) {
    if (picture.offscreen) {
        render::offscreen_read_rgba(picture_target, rgba);
        return;
    }
    // The picture is in the back buffer only until the swap, so it has to be read before that. GL
    // hands over the bottom row first, hence the flip.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    render::flip_rows(rgba, picture.width, picture.height);
}

void present_scene(const ScenePicture& picture, int window_width, int window_height) {
    if (picture.offscreen) {
        render::offscreen_present(picture_target, window_width, window_height);
    } else {
        // The picture is already in the back buffer, so there is nothing to copy.
        glViewport(0, 0, window_width, window_height);
    }
}

void drawable_limit(int& max_width, int& max_height) {
    const render::GlSizeLimits limits = render::current_gl_size_limits();
    // A bound of 0 means none yet, and a limit of 0 or less is passed over: (0, 16384) gives
    // 16384, (16384, 8192) gives 8192, (8192, 0) stays 8192.
    const auto tighter = [](int bound, int limit) { return limit > 0 && (bound == 0 || limit < bound) ? limit : bound; };
    max_width = tighter(tighter(0, limits.max_viewport_width), limits.max_renderbuffer_size);
    max_height = tighter(tighter(0, limits.max_viewport_height), limits.max_renderbuffer_size);
    if (framebuffers_loaded) {
        max_width = tighter(max_width, limits.max_texture_size);
        max_height = tighter(max_height, limits.max_texture_size);
    }
}

void finish_drawing() {
    glFinish();
}

void draw_overlay(const pictures::Canvas& canvas, int x, int y, int window_width, int window_height) {
    // Besides skipping empty work, this keeps the divisions by the window's size below from
    // meeting zero.
    if (canvas.width <= 0 || canvas.height <= 0 || window_width <= 0 || window_height <= 0) return;
    // The fixed-function stage draws the overlay: no program.
    if (void* use_program = render::gl_functions[render::SLOT_USE_PROGRAM])
        reinterpret_cast<PFNGLUSEPROGRAMPROC>(use_program)(0);
    glViewport(0, 0, window_width, window_height);
    if (overlay_texture == 0) glGenTextures(1, &overlay_texture);
    glBindTexture(GL_TEXTURE_2D, overlay_texture);
    // The default minifying filter expects mipmaps, and only level 0 is uploaded; without this the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, canvas.width, canvas.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, canvas.rgba.data());
    glEnable(GL_TEXTURE_2D);
    // The texture's own colour and alpha are used as they are, untinted by the current GL colour.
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
