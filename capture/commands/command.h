// An intro-capture command as its table (intro_capture.cpp) holds it: its
// name, usage, help and options, read through the shared command line
// (command_line/command_line.h), and the words it ends with.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "command_line/command_line.h"

namespace capture {

using command_line::Arguments;
using command_line::check_file_operand;
using command_line::EXIT_OK;
using command_line::EXIT_RUN_TIME_FAILURE;
using command_line::EXIT_USAGE;
using command_line::Option;
using command_line::parse_seconds;
using command_line::parse_size;
using command_line::parse_whole_number;
using command_line::quote;

struct Command {
    const char* name;         // "frame"
    const char* usage;        // what follows "intro-capture": "frame MM OUT.png [--size WIDTHxHEIGHT]"
    const char* summary;      // what it does, a few lines for the list of commands
    const char* details;      // more for its own --help, or ""
    const char* output_help;  // how its outputs are written, for its --help; nullptr when it writes none
    std::span<const Option> options;
    // Returns the exit code. Null where this build lacks the command: it is
    // listed, and says so when run.
    int (*run)(const Command& command, const Arguments& arguments);
};

// Reads `args` (what follows the command's name) and runs the command:
// prints the help, or the error and usage line, or returns what run returns.
int run_command(const Command& command, const std::vector<std::string>& args);

void print_command_help(const Command& command, std::FILE* out);

// Print "intro-capture NAME: MESSAGE" (the usage line after it for a usage
// error) on standard error and return the matching exit code.
int usage_error(const Command& command, const std::string& message);
int run_time_error(const Command& command, const std::string& message);

// "1 frame", "2 frames".
inline std::string counted(long long count, const char* thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// The largest side of a picture or video a command draws.
inline constexpr int MAX_PICTURE_SIDE = 8192;

}  // namespace capture
