// intro-capture frame where the build has no offscreen GL context (the
// Windows build): the command is named in the help, and says so when called.
#include <cstdio>

#include "tools/capture_commands.h"

namespace tools {

int capture_frame(const std::vector<std::string>&) {
    std::fputs("intro-capture frame: not in this build, which captures audio only; use the Linux build\n", stderr);
    return 1;
}

}  // namespace tools
