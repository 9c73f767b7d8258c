/*
 * Sorts the words after a command's name into operands and options and runs the command with them.
 * run_command is the way in: parse checks each option's name against the command's list, and its
 * verdict leads to the help, a usage error or the command's own function. Values stay text until
 * the number parsers read them; those return false on bad input, leave their results untouched,
 * and let the caller word the message. The two error functions print to standard error and return
 * the status to exit with.
 */
#include "capture/output/command_line.h"

#include <cstdlib>

#include "capture/output/output_file.h"

namespace capture {
namespace {

// Lets "frame -500 OUT.png" pass its negative time as an operand. Only the first digit is looked
// at, so "-5x" passes as well and is left for the command to refuse.
bool is_negative_number(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
}

const OptionSpec* find_option(const Command& command, const std::string& name) {
    for (const OptionSpec& spec : command.options) {
        if (name == spec.name) return &spec;
    }
    return nullptr;
}

enum class Parse { run, help, error };

Parse parse(const Command& command, const std::vector<std::string>& args, Arguments& arguments, std::string& error) {
    // --help wins over anything else on the line, so that asking for help
    // never runs the command or ends in an error.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") return Parse::help;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // After "--" every word is an operand, even one that starts with a dash. The "--"
            // itself is dropped.
            arguments.operands.insert(arguments.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      args.end());
            break;
        }
        if (arg == "-" || arg.empty() || arg[0] != '-' || is_negative_number(arg)) {
            arguments.operands.push_back(arg);
            continue;
        }
        const auto equals = arg.find('=');
        // "--size=640x360" splits at its first "=", so a value may hold others. Without one, find
        // gives npos and substr takes the whole word.
        const std::string name = arg.substr(0, equals);
        const OptionSpec* spec = arg.rfind("--", 0) == 0 ? find_option(command, name) : nullptr;
        if (!spec) {
            error = "unknown option '" + arg + "'";
            if (arg.rfind("--", 0) != 0) error += " (a file of that name is written ./" + arg + ")";
            return Parse::error;
        }
        if (equals != std::string::npos) {
            arguments.options.emplace_back(name, arg.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            // The next word is the value whatever it looks like, dash or not. Moving i on keeps it
            // from being read again as an operand.
            arguments.options.emplace_back(name, args[++i]);
        } else {
            error = name + " needs a value (" + spec->value_name + ")";
            return Parse::error;
        }
    }
    return Parse::run;
}

}  // namespace

const std::string* Arguments::option(const char* name) const {
    const std::string* value = nullptr;
    for (const auto& [option_name, option_value] : options) {
        // The loop runs to the end on purpose: of "--crf 20 --crf 18" the last, 18, counts. Null
        // means not given, which differs from an empty value.
        if (option_name == name) value = &option_value;
    }
    return value;
}

void print_command_help(const Command& command, std::FILE* out) {
    std::fprintf(out, "usage: intro-capture %s\n\n%s\n", command.usage, command.summary);
    if (command.details[0] != '\0') std::fprintf(out, "\n%s\n", command.details);
    if (command.writes_output) std::fprintf(out, "\n%s\n", OUTPUT_HELP);
    std::fprintf(out, "\nExit status: 0 done, 1 failed while running, 2 wrong command line.\n");
}

int usage_error(const Command& command, const std::string& message) {
    std::fprintf(stderr, "intro-capture %s: %s\nusage: intro-capture %s\n", command.name, message.c_str(),
                 command.usage);
    return EXIT_USAGE;
}

int run_time_error(const Command& command, const std::string& message) {
    std::fprintf(stderr, "intro-capture %s: %s\n", command.name, message.c_str());
    return EXIT_RUN_TIME_FAILURE;
}

bool check_file_operand(const std::string& operand, std::string& error) {
    // Such names get past parse after "--" or as a negative number. A lone "-" is allowed, as it
    // stands for standard output.
    if (operand.size() > 1 && operand[0] == '-') {
        error = "'" + operand + "' reads as an option, not a file name; write ./" + operand +
                " for a file of that name";
        return false;
    }
    return true;
}

// Takes digits only, no sign or spaces, so a negative low bound admits nothing more. Leading zeros
// count towards the length.
bool parse_whole_number(const std::string& text, long long low, long long high, long long& value) {
    // Eighteen digits fit in a long long whatever they are.
    if (text.empty() || text.size() > 18) return false;
    long long parsed = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        parsed = parsed * 10 + (c - '0');
    }
    if (parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool parse_size(const std::string& text, int max_side, int& width, int& height) {
    const auto cross = text.find('x');
    if (cross == std::string::npos) return false;
    long long parsed_width = 0;
    long long parsed_height = 0;
    // In "1x2x3" the height's text is "2x3", which is refused. Neither result is set unless both
    // sides are good.
    if (!parse_whole_number(text.substr(0, cross), 1, max_side, parsed_width) ||
        !parse_whole_number(text.substr(cross + 1), 1, max_side, parsed_height))
        return false;
    width = static_cast<int>(parsed_width);
    height = static_cast<int>(parsed_height);
    return true;
}

bool parse_seconds(const std::string& text, long long max_microseconds, long long& microseconds) {
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // "5." and "." are not numbers a user means; ".5" and "5" are.
    if (point != std::string::npos && fraction.empty()) return false;
    if (whole.empty() && fraction.empty()) return false;
    if (fraction.size() > 6) return false;
    long long seconds = 0;
    long long part = 0;
    if (!whole.empty() && !parse_whole_number(whole, 0, max_microseconds / 1000000, seconds)) return false;
    // Zeros on the right turn the decimals into microseconds without rounding: "1.5" gives 1 and
    // "500000", together 1500000.
    if (!fraction.empty() && !parse_whole_number(fraction + std::string(6 - fraction.size(), '0'), 0, 999999, part))
        return false;
    const long long total = seconds * 1000000 + part;
    // The whole seconds alone can be within the limit and the sum beyond it: with a limit of
    // 2500000, "2.6" fails only here.
    if (total > max_microseconds) return false;
    microseconds = total;
    return true;
}

int run_command(const Command& command, const std::vector<std::string>& args) {
    Arguments arguments;
    std::string error;
    switch (parse(command, args, arguments, error)) {
        case Parse::help:
            print_command_help(command, stdout);
            return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_RUN_TIME_FAILURE;
        case Parse::error:
            return usage_error(command, error);
        case Parse::run:
            break;
    }
    return command.run(command, arguments);
}

}  // namespace capture
