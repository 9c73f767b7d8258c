#include "capture/pictures/scene_context.h"

#include "render/render.h"
#include "render/scene_file.h"
#include "render/shader_program.h"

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

bool open_scene(render::HeadlessContext& context, int width, int height, std::string& error,
                const std::string& shader_file) {
    std::string file_text;
    if (!shader_file.empty() && !render::read_scene_file(shader_file, file_text, error)) return false;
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
    if (shader_file.empty()) return true;
    std::uint32_t program = 0;
    render::build_shader_program(&program, file_text.c_str(), keep_shader_log);
    if (shader_failed) {
        render::headless_close(context);
        error = shader_file + " did not build:\n" + render::log_in_file_lines(shader_log, shader_file, 0);
        while (!error.empty() && error.back() == '\n') error.pop_back();
        return false;
    }
    render::shader_program = program;
    return true;
}

}  // namespace capture
