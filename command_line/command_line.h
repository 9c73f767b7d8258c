// The command line of intro, intro-player and intro-capture's commands,
// read the same way by each: options, operands, --help; the quoting of what
// a message echoes back; strict numbers, sizes and times.
//
//   --help or -h       help on standard output, exit 0, whatever else is given
//   --NAME VALUE       an option, also written --NAME=VALUE; a switch takes no
//                      value, an option of two values takes the next two
//   --                 what follows is an operand, never an option
//   -                  an operand: standard output where a file is expected
//   -5                 an operand: a negative number
//   anything else starting with '-' is an option; an unknown one is a usage
//   error, and a file operand is never taken from it (write ./-name).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "command_line/exit_code.h"

namespace command_line {

struct Option {
    const char* name;         // "--size"
    const char* value_names;  // "WIDTHxHEIGHT", "A B"; nullptr for a switch
    int values = 1;           // how many follow the name: 0 for a switch
};

struct GivenOption {
    std::string name;
    std::vector<std::string> values;
};

struct Arguments {
    std::vector<std::string> operands;
    std::vector<GivenOption> options;  // in the order given

    // The (first) value of the last use of `name`, or nullptr if it was not
    // given or takes no value.
    const std::string* option(const char* name) const;
};

struct Syntax {
    std::span<const Option> options;
    // False: any operand is a usage error (a program of options alone).
    bool takes_operands = true;
};

enum class Reading { run, help, usage_error };

// Reads `args` (what follows the program's or the command's name). On a
// usage error `error` says what is wrong, with what was typed quoted.
Reading read_arguments(const Syntax& syntax, const std::vector<std::string>& args, Arguments& arguments,
                       std::string& error);

// `text` in single quotes for a message, with every byte that a terminal
// would act on (control characters, bytes that are not UTF-8) written as an
// escape: \n, \t, \r, or \xHH; a backslash is then written \\.
std::string quote(const std::string& text);

// The same without the quotes, where a name stands alone: a compiler's
// FILE:LINE: place, a label drawn on the screen.
std::string escaped(const std::string& text);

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

// A decimal number ("12", "12.5", "0.125", ".5") from `low` to `high`.
bool parse_decimal(const std::string& text, double low, double high, double& value);

// Seconds as a decimal number ("12", "12.5", "0.125", ".5"), with at most six
// decimals, as whole microseconds no larger than `max_microseconds`.
bool parse_seconds(const std::string& text, long long max_microseconds, long long& microseconds);

// A time within a song of `song_frames` frames at `rate` frames a second,
// to the nearest frame: seconds as parse_seconds reads them, or minutes and
// seconds as a clock writes them ("1:00.5", "2:45.713"). The end may be
// written to the millisecond above it.
bool parse_song_time(const std::string& text, std::uint32_t song_frames, std::uint32_t rate, std::uint32_t& frame);

}  // namespace command_line
