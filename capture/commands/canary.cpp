// intro-capture canary: what a part's record would say of this host, to
// check before a long run that every host draws alike and runs the same
// intro-capture and encoder.
#include <cstdio>
#include <string>

#include "capture/commands/commands.h"
#include "capture/commands/part_identity.h"
#include "capture/commands/video_options.h"
#include "capture/parts/part_record.h"

namespace capture {

int run_canary(const Command& command, const Arguments& arguments) {
    if (!arguments.operands.empty()) return usage_error(command, "too many arguments");
    VideoRequest request;
    std::string error;
    if (error = read_video_options(arguments, request); !error.empty()) return usage_error(command, error);
    Patience patience;
    patience.speaker = "intro-capture canary";
    if (error = read_patience(patience); !error.empty()) return usage_error(command, error);
    VideoTools tools;
    if (!find_video_tools(tools, error)) return run_time_error(command, error);
    render::HeadlessScene scene;
    const std::string* shader_file = arguments.option(SHADER_OPTION);
    const std::string shader = shader_file ? *shader_file : "";
    if (!render::headless_scene_open(scene, request.width, request.height, request.supersample, error, shader))
        return run_time_error(command, error);
    PartRecord record;
    const bool described = describe_host(request, scene, tools, patience, shader, record, error);
    render::headless_scene_close(scene);
    if (!described) return run_time_error(command, error);
    // The head of a record: what must be the same on every host, then what
    // only names it.
    for (const char* key : {"build", "encoder", "canary"}) std::printf("%s: %s\n", key, record.setting(key)->c_str());
    std::printf("renderer: %s\nhost: %s\n", record.renderer.c_str(), record.host.c_str());
    return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_RUN_TIME_FAILURE;
}

}  // namespace capture
