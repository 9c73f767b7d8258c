/*
 * Arithmetic and text output that depend on the arguments alone, with nothing kept between calls.
 */
#include "shell/shell_logic.h"

#include <cstring>

namespace shell {

WindowPlacement window_placement(int screen_width, int screen_height, int window_width, int window_height) {
    return {(screen_width - window_width) >> 1, (screen_height - window_height) >> 1, window_width, window_height};
}

std::int32_t elapsed_ms(std::uint32_t now, std::uint32_t start) {
    // Unsigned subtraction wraps, so start 0xFFFFFFFB and now 5 give 10.
    return static_cast<std::int32_t>(now - start);
}

void write_unshown_message(std::FILE* stream, const char* text, const char* caption) {
    const std::size_t length = std::strlen(text);
    // Testing the length first keeps an empty text from reading before its start.
    const bool ends_line = length != 0 && text[length - 1] == '\n';
    if (caption[0] != '\0') std::fprintf(stream, "%s: ", caption);
    std::fprintf(stream, "%s%s", text, ends_line ? "" : "\n");
    std::fflush(stream);
}

}  // namespace shell
