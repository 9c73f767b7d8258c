// The one option that frame, video and sheet read alike besides --size.
#include <string>

#include "capture/commands/commands.h"
#include "render/headless_scene.h"

namespace capture {

// Returns 0 to go on, or the exit code of a usage error already reported. The caller's value is
// written only on success, so its default survives a missing option.
int read_supersample(const Command& command, const Arguments& arguments, int& supersample) {
    const std::string* value = arguments.option("--supersample");
    if (!value) return 0;
    long long factor = 0;
    if (!parse_whole_number(*value, 1, render::MAX_SUPERSAMPLE, factor))
        return usage_error(command, supersample_refusal(*value));
    supersample = static_cast<int>(factor);
    return 0;
}

// Kept apart from the reader because read_video_options returns messages instead of printing them,
// and needs the same words.
std::string supersample_refusal(const std::string& value) {
    return "the supersampling must be a whole number from 1 to " + std::to_string(render::MAX_SUPERSAMPLE) +
           ", not " + quote(value);
}

// Empty for a factor of 1, so a report can append it unconditionally; 2 gives ", supersampled
// 2x2".
std::string supersample_note(int supersample) {
    if (supersample <= 1) return "";
    const std::string factor = std::to_string(supersample);
    return ", supersampled " + factor + "x" + factor;
}

}  // namespace capture
