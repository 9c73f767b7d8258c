/*
 * Makes the texts that go with a screenshot: candidate file names, and a command line whose file
 * name is quoted for the shell.
 */
#include "player/screenshot.h"

#include "command_line/command_line.h"

namespace player {

std::vector<std::string> screenshot_names(std::int32_t milliseconds) {
    const std::string stem = "intro-player-" + std::to_string(milliseconds) + "ms";
    std::vector<std::string> names = {stem + ".png"};
    // Counting from 2 makes the unnumbered name the first of the 99.
    for (int n = 2; n <= SCREENSHOT_NAMES; ++n) names.push_back(stem + "-" + std::to_string(n) + ".png");
    return names;
}

std::string shell_word(const std::string& text) {
    // An empty text is not plain, so it becomes '' and still counts as a word.
    bool plain = !text.empty();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return command_line::quote(text);
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string("_-./+:@%,=").find(c) != std::string::npos;
        if (!safe) plain = false;
    }
    if (plain) return text;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so they are closed, an escaped quote
    // added, and they are opened again: it's becomes 'it'\''s'.
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string capture_command_line(std::int32_t milliseconds, const std::string& shader_file) {
    std::string line = "intro-capture frame " + std::to_string(milliseconds) + " OUT.png --size WIDTHxHEIGHT";
    if (!shader_file.empty()) line += " --shader " + shell_word(shader_file);
    return line;
}

}  // namespace player
