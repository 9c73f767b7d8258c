#include "capture/pictures/scene_context.h"

#include "render/render.h"

namespace capture {
namespace {

// The compiler's log reaches us through the intro's message callback, which
// takes no context of its own.
std::string shader_log;
bool shader_failed = false;

void keep_shader_log(const char* text, const char*) {
    shader_failed = true;
    shader_log = text;
}

}  // namespace

bool open_scene(render::HeadlessContext& context, int width, int height, std::string& error) {
    if (!render::headless_open(context, width, height, error)) {
        error = "cannot draw without OpenGL: " + error;
        return false;
    }
    shader_failed = false;
    shader_log.clear();
    if (!render::intro_init(render::headless_resolve, keep_shader_log)) {
        render::headless_close(context);
        error = std::string("the OpenGL context lacks the entry point ") + render::missing_gl_function();
        return false;
    }
    if (shader_failed) {
        render::headless_close(context);
        error = "the scene shader did not build:\n" + shader_log;
        return false;
    }
    return true;
}

}  // namespace capture
