// What the screenshot key writes and says: the names a picture of the
// frame on screen may take in the working folder, and the intro-capture
// command line that draws the same frame at any other size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

// Tried in order, so that a picture never replaces another:
// intro-player-61000ms.png, then intro-player-61000ms-2.png up to -99.
inline constexpr int SCREENSHOT_NAMES = 99;
std::vector<std::string> screenshot_names(std::int32_t milliseconds);

// `text` as one word of a POSIX shell's command line: as it is when nothing
// in it is special, else in single quotes. A text with bytes a terminal
// would act on is written escaped instead (to be read, not pasted).
std::string shell_word(const std::string& text);

// "intro-capture frame MM OUT.png --size WIDTHxHEIGHT", with the scene's
// file when it is not the built-in one.
std::string capture_command_line(std::int32_t milliseconds, const std::string& shader_file);

}  // namespace player
