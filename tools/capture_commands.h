// The subcommands of intro-capture. Each takes the arguments after its name
// and returns the process's exit code, having printed its own messages.
#pragma once

#include <string>
#include <vector>

namespace tools {

int capture_audio(const std::vector<std::string>& args);
int capture_frame(const std::vector<std::string>& args);

}  // namespace tools
