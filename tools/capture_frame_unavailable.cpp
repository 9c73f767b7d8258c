// intro-capture frame where the build has no offscreen GL context and no
// PNG library (the Windows build): named in the help, and saying so when run.
#include "tools/capture_commands.h"

namespace tools {
namespace {

int run_frame(const Command& command, const Arguments&) {
    return run_time_error(command, "not in this build, which captures audio only; the Linux build draws frames");
}

constexpr OptionSpec FRAME_OPTIONS[] = {{"--size", "WIDTHxHEIGHT"}};

}  // namespace

const Command FRAME_COMMAND = {
    "frame",
    "frame MM OUT.png [--size WIDTHxHEIGHT]",
    "Draws the scene at MM milliseconds as a PNG file: not in the Windows build.",
    "",
    true,
    FRAME_OPTIONS,
    run_frame,
};

}  // namespace tools
