// A scene shader read from a file instead of the built-in text, for the
// player's live reload and the captures of a changed scene; and its
// compiler's log told in the file's own line numbers.
#pragma once

#include <cstddef>
#include <string>

namespace render {

// A scene text larger than this is refused: no fragment shader is that long.
inline constexpr std::size_t MAX_SCENE_FILE_BYTES = std::size_t{1} << 20;

// Reads the whole of `path` into `text`. Only a regular file of at most
// MAX_SCENE_FILE_BYTES with no NUL byte is taken (a device or a pipe could
// block or never end; a NUL would cut the text short); otherwise false with
// the reason in `error`, for the caller to put after "cannot read NAME: ": the
// system's words where it could not be reached or read ("No such file or
// directory", "Permission denied", "Too many levels of symbolic links").
bool read_scene_file(const std::string& path, std::string& text, std::string& error);

// The compiler's log with each message's place written FILE:LINE[:COLUMN]:
// as compilers write it, counted in the file's lines: `added_lines` lines
// came before the file's first line in the text handed to the compiler.
// Understands the places "0:12(5):" , "0(12) :" and "ERROR: 0:12:"; other
// lines pass unchanged.
std::string log_in_file_lines(const std::string& log, const std::string& file, int added_lines);

}  // namespace render
