#include "render/scene_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace render {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads digits at `at`, advancing it; false when there are none.
bool read_number(const std::string& line, std::size_t& at, long& value) {
    const std::size_t start = at;
    while (at < line.size() && is_digit(line[at]) && at - start < 9) ++at;
    if (at == start) return false;
    value = std::stol(line.substr(start, at - start));
    return true;
}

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
    out += (file_line < 1 ? "" : file) + place + severity + line.substr(at);
    return true;
}

}  // namespace

bool read_scene_file(const std::string& path, std::string& text, std::string& error) {
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(path, code);
    if (code || !std::filesystem::exists(status)) {
        error = "cannot read " + path + ": no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "cannot read " + path + ": not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": cannot open it";
        return false;
    }
    std::string content(MAX_SCENE_FILE_BYTES + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (in.bad()) {
        error = "cannot read " + path + ": read error";
        return false;
    }
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (content.size() > MAX_SCENE_FILE_BYTES) {
        error = path + " is larger than " + std::to_string(MAX_SCENE_FILE_BYTES >> 20) + " MB: not a scene shader";
        return false;
    }
    if (content.find('\0') != std::string::npos) {
        error = path + " holds a NUL byte: not a scene shader text";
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
    if (!log.empty() && log.back() == '\n') out += '\n';
    return out;
}

}  // namespace render
