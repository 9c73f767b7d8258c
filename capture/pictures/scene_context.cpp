#include "capture/pictures/scene_context.h"

#include "render/gl_functions.h"
#include "render/render.h"
#include "render/scene_file.h"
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

bool open_scene(render::HeadlessContext& context, int width, int height, std::string& error,
                const std::string& shader_file) {
    std::string file_text;
    if (!shader_file.empty() && !render::read_scene_file(shader_file, file_text, error)) return false;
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
    if (shader_file.empty()) return true;
    std::uint32_t program = 0;
    ShaderFailure file_failure;
    if (!render::build_shader_program(&program, file_text.c_str(), {keep_shader_log, &file_failure})) {
        render::headless_close(context);
        error = shader_file + " did not build:\n" + render::log_in_file_lines(file_failure.log, shader_file, 0);
        while (!error.empty() && error.back() == '\n') error.pop_back();
        return false;
    }
    render::shader_program = program;
    return true;
}

}  // namespace capture
