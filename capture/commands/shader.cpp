// intro-capture shader: the built-in scene's fragment shader as a file, a
// starting point for a scene of one's own (intro-player --shader FILE, and
// --shader FILE on the commands that draw).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "capture/commands/commands.h"
#include "capture/output/output_file.h"
#include "render/scene_shader.h"

namespace capture {

int run_shader(const Command& command, const Arguments& arguments) {
    if (arguments.operands.size() != 1)
        return usage_error(command, arguments.operands.empty() ? "missing the output file OUT.glsl" : "too many arguments");
    std::string error;
    if (!check_file_operand(arguments.operands[0], error)) return usage_error(command, error);
    OutputFile file;
    if (!output_open(file, arguments.operands[0], error)) return run_time_error(command, error);
    const std::size_t length = std::strlen(render::scene_shader);
    if (std::fwrite(render::scene_shader, 1, length, file.stream()) != length)
        return run_time_error(command, write_failure(file, std::strerror(errno)));
    if (!output_commit(file, error)) return run_time_error(command, error);
    std::fprintf(report_stream(file), "wrote %s: the built-in scene's fragment shader, %zu bytes\n",
                 output_label(file).c_str(), length);
    return EXIT_OK;
}

}  // namespace capture
