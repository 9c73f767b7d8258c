#include "capture/pictures/scene_context.h"

#include "render/gl_functions.h"
#include "render/render.h"
#include "render/shader_program.h"

namespace capture {
namespace {

struct ShaderFailure {
    bool failed = false;
    std::string log;
};

void keep_shader_log(void* context, const char* log) {
    ShaderFailure& failure = *static_cast<ShaderFailure*>(context);
    failure.failed = true;
    failure.log = log;
}

}  // namespace

bool open_scene(render::HeadlessContext& context, int width, int height, std::string& error) {
    if (!render::headless_open(context, width, height, error)) {
        error = "cannot draw without OpenGL: " + error;
        return false;
    }
    ShaderFailure failure;
    if (!render::intro_init_with(render::headless_resolve, render::current_gl_capabilities(render::headless_resolve),
                                 {keep_shader_log, &failure})) {
        render::headless_close(context);
        error = std::string("the OpenGL context lacks the entry point ") + render::missing_gl_function();
        return false;
    }
    if (failure.failed) {
        render::headless_close(context);
        error = "the scene shader did not build:\n" + failure.log;
        return false;
    }
    return true;
}

}  // namespace capture
