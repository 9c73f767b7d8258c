// The command line of intro-capture's subcommands, read the same way for
// each: options, operands, --help, and the exit codes.
//
//   --help or -h       the command's help on standard output, exit 0
//   --NAME VALUE       an option, also written --NAME=VALUE
//   --                 what follows is an operand, never an option
//   -                  an operand: standard output where a file is expected
//   -5                 an operand: a negative number
//   anything else starting with '-' is an option; an unknown one is a usage
//   error, and a file operand is never taken from it (write ./-name).
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace capture {

// Exit codes: success, a failure while running, a command line that is wrong.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_RUN_TIME_FAILURE = 1;
inline constexpr int EXIT_USAGE = 2;

struct Option {
    const char* name;        // "--size"
    const char* value_name;  // "WIDTHxHEIGHT"; every option takes a value
};

struct Arguments {
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> options;  // name and value, in the order given

    // The value of the last use of `name`, or nullptr if it was not given.
    const std::string* option(const char* name) const;
};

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

// `text` in single quotes for a message, with every byte that a terminal
// would act on (control characters, bytes that are not UTF-8) written as an
// escape: \n, \t, \r, or \xHH; a backslash is then written \\.
std::string quote(const std::string& text);

// The largest side of a picture or video a command draws.
inline constexpr int MAX_PICTURE_SIDE = 8192;

// Refuses, with a usage error message, an empty file operand and one that
// would read as an option (a negative number or anything after --): "-"
// alone is standard output, and a file named like an option is written
// ./-name.
bool check_file_operand(const std::string& operand, std::string& error);

// Numbers on the command line, read strictly: no sign, no spaces, no
// exponent, nothing after the number; false for anything else.

// A whole number from `low` to `high`.
bool parse_whole_number(const std::string& text, long long low, long long high, long long& value);

// WIDTHxHEIGHT, each side a whole number from 1 to `max_side`.
bool parse_size(const std::string& text, int max_side, int& width, int& height);

// Seconds as a decimal number ("12", "12.5", "0.125", ".5"), with at most six
// decimals, as whole microseconds no larger than `max_microseconds`.
bool parse_seconds(const std::string& text, long long max_microseconds, long long& microseconds);

}  // namespace capture
