// The player's GL drawing on the real driver, in an invisible context: the
// scene rebuilt again and again, good texts and broken ones alternating,
// leaves the driver's count of programs, shaders, textures and framebuffers
// where it was, and the end gives back everything the start made.
#include "player/scene_gl.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "player/hud.h"
#include "render/headless_context.h"
#include "render/scene_shader.h"

namespace {

// The names in use of each kind, counted over a range far beyond what a
// hundred leaked builds would reach.
struct LiveObjects {
    int programs = 0, shaders = 0, textures = 0, framebuffers = 0;
    bool operator==(const LiveObjects&) const = default;
};

constexpr GLuint NAMES_LOOKED_AT = 4096;

LiveObjects live_objects() {
    const auto is_program = reinterpret_cast<PFNGLISPROGRAMPROC>(render::headless_resolve("glIsProgram"));
    const auto is_shader = reinterpret_cast<PFNGLISSHADERPROC>(render::headless_resolve("glIsShader"));
    const auto is_framebuffer = reinterpret_cast<PFNGLISFRAMEBUFFERPROC>(render::headless_resolve("glIsFramebuffer"));
    LiveObjects live;
    for (GLuint name = 1; name <= NAMES_LOOKED_AT; ++name) {
        live.programs += is_program(name) == GL_TRUE;
        live.shaders += is_shader(name) == GL_TRUE;
        live.textures += glIsTexture(name) == GL_TRUE;
        live.framebuffers += is_framebuffer(name) == GL_TRUE;
    }
    return live;
}

std::ostream& operator<<(std::ostream& out, const LiveObjects& live) {
    return out << live.programs << " programs, " << live.shaders << " shaders, " << live.textures << " textures, "
               << live.framebuffers << " framebuffers";
}

// A frame as the player draws one: the scene at half the window's size
// (through an offscreen target) and an overlay over it (a texture).
void draw_a_frame() {
    const player::ScenePicture picture = player::scene_picture(64, 64, 0.5);
    player::draw_scene_piece(33000, picture, {0, 0, picture.width, picture.height});
    player::present_scene(picture, 64, 64);
    player::draw_overlay(pictures::make_canvas(8, 8, player::OVERLAY_BACKGROUND), 0, 0, 64, 64);
    player::finish_drawing();
}

TEST(PlayerSceneOnTheDriver, AHundredRebuildsAndTheEndLeaveNoGlObjectBehind) {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    render::HeadlessContext context;
    std::string error;
    ASSERT_TRUE(render::headless_open(context, 64, 64, error)) << error;
    const LiveObjects before = live_objects();

    bool scale_ok = false;
    ASSERT_TRUE(player::scene_start(render::headless_resolve, false, scale_ok, error)) << error;
    ASSERT_TRUE(scale_ok);
    draw_a_frame();
    const LiveObjects started = live_objects();
    EXPECT_EQ(started.programs, before.programs + 1);

    const std::string good = "void main()\n{\n    gl_FragColor = vec4(0.2, 0.6, 1.0, 1.0);\n}\n";
    const std::string broken = "void main()\n{\n    gl_FragColor = vec4(no_such_colour);\n}\n";
    for (int reload = 0; reload < 100; ++reload) {
        const bool even = reload % 2 == 0;
        std::string log;
        EXPECT_EQ(player::scene_use_text(even ? good : broken, "", log), even) << log;
        draw_a_frame();
    }
    EXPECT_EQ(live_objects(), started);

    player::scene_end();
    EXPECT_EQ(live_objects(), before);
    render::headless_close(context);
}

}  // namespace
