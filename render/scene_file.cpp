/*
 * Loads a scene shader's text and translates compiler logs into that file's line numbers.
 * read_scene_file checks the file's kind, size and content in turn, and sets `text` only when all
 * pass. log_in_file_lines goes through a log line by line, letting rewrite_place try three known
 * layouts and copying the line as it is when none fits.
 */
#include "render/scene_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace render {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads digits at `at`, advancing it; false when there are none.
bool read_number(const std::string& line, std::size_t& at, long& value) {
    // At most nine digits are taken, so that the value fits a 32-bit long and std::stol cannot
    // throw. A tenth digit stays unread and makes the caller's next punctuation check fail.
    const std::size_t start = at;
    while (at < line.size() && is_digit(line[at]) && at - start < 9) ++at;
    if (at == start) return false;
    value = std::stol(line.substr(start, at - start));
    return true;
}

// Advances `at` only on a match, so a failed attempt can be followed by another at the same
// position. A remainder shorter than `text` simply does not match.
bool read_text(const std::string& line, std::size_t& at, const char* text) {
    const std::string expected = text;
    if (line.compare(at, expected.size(), expected) != 0) return false;
    at += expected.size();
    return true;
}

// One message line: its place, rewritten, then the message; false when the
// line does not start with a place this understands.
bool rewrite_place(const std::string& line, const std::string& file, int added_lines, std::string& out) {
    std::size_t at = 0;
    long source = 0, line_number = 0, column = -1;
    std::string severity;
    if (read_text(line, at, "ERROR: ") || read_text(line, at, "WARNING: ")) {
        // "ERROR: 0:12: message"
        severity = line[0] == 'E' ? "error: " : "warning: ";
        if (!read_number(line, at, source) || !read_text(line, at, ":") || !read_number(line, at, line_number) ||
            !read_text(line, at, ": "))
            return false;
    } else if (read_number(line, at, source) && read_text(line, at, ":")) {
        // "0:12(5): message"
        if (!read_number(line, at, line_number) || !read_text(line, at, "(") || !read_number(line, at, column) ||
            !read_text(line, at, "): "))
            return false;
    } else {
        // "0(12) : message"
        at = 0;
        // Starts again from 0, because the attempt before may already have consumed the source
        // number.
        if (!read_number(line, at, source) || !read_text(line, at, "(") || !read_number(line, at, line_number) ||
            !read_text(line, at, ") : "))
            return false;
    }
    const long file_line = line_number - added_lines;
    char place[64];
    if (file_line < 1)
        std::snprintf(place, sizeof place, "(line %ld before the file): ", line_number);
    else if (column >= 0)
        std::snprintf(place, sizeof place, ":%ld:%ld: ", file_line, column);
    else
        std::snprintf(place, sizeof place, ":%ld: ", file_line);
    // `out` is touched only once the whole place has matched, so on false the caller can append
    // the original line.
    out += (file_line < 1 ? "" : file) + place + severity + line.substr(at);
    return true;
}

}  // namespace

bool read_scene_file(const std::string& path, std::string& text, std::string& error) {
    // The system's own words for why a file cannot be reached or opened: a
    // loop of links, a file the user may not read, a missing one.
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(path, code);
    if (code) {
        error = code.message();
        return false;
    }
    // Tested before fopen, since opening a pipe can itself wait for a writer.
    if (!std::filesystem::is_regular_file(status)) {
        error = "it is not a regular file";
        return false;
    }
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    // The one byte beyond the limit tells a file of exactly 1048576 bytes, which is accepted, from
    // a longer one, which fills all 1048577 and is refused below.
    std::string content(MAX_SCENE_FILE_BYTES + 1, '\0');
    content.resize(std::fread(content.data(), 1, content.size(), in));
    const bool failed = std::ferror(in) != 0;
    // Saved before fclose, which may change errno.
    const int read_error = errno;
    std::fclose(in);
    if (failed) {
        error = std::strerror(read_error);
        return false;
    }
    if (content.size() > MAX_SCENE_FILE_BYTES) {
        error = "it is larger than " + std::to_string(MAX_SCENE_FILE_BYTES >> 20) + " MB: no scene shader is that long";
        return false;
    }
    if (content.find('\0') != std::string::npos) {
        error = "it holds a NUL byte: no scene shader text does";
        return false;
    }
    text = std::move(content);
    return true;
}

std::string log_in_file_lines(const std::string& log, const std::string& file, int added_lines) {
    std::string out;
    std::istringstream lines(log);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (!first) out += '\n';
        first = false;
        if (!rewrite_place(line, file, added_lines, out)) out += line;
    }
    // std::getline drops line ends and does not tell whether the last line had one, so the log
    // itself is asked.
    if (!log.empty() && log.back() == '\n') out += '\n';
    return out;
}

}  // namespace render
