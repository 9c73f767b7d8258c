/*
 * Turns the arguments of a subcommand into operands and options and runs it, driven by the Command
 * record that describes it. run_command calls parse, which checks option names against the
 * command's list, and then prints help, reports a usage error or hands the filled Arguments to the
 * command's run function. The remaining functions serve those run functions: they read sizes, look
 * up options, check file operands and print errors, returning the matching exit code.
 */
#include "tools/command_line.h"

#include <cstdlib>

#include "tools/output_file.h"

namespace tools {
namespace {

// Looks at the first digit only, so "-5x" counts as well and is left for the command to judge.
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

// Appends to arguments in the order given. After Parse::error the arguments may be partly filled,
// and error holds the message.
Parse parse(const Command& command, const std::vector<std::string>& args, Arguments& arguments, std::string& error) {
    // --help wins over anything else on the line, so that asking for help
    // never runs the command or ends in an error.
    for (const std::string& arg : args) {
        // Whatever follows "--" is an operand, so "-- --help" does not ask for help.
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") return Parse::help;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            arguments.operands.insert(arguments.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      args.end());
            break;
        }
        // A lone "-" is an operand. The empty check must come before arg[0] is looked at as a
        // first character.
        if (arg == "-" || arg.empty() || arg[0] != '-' || is_negative_number(arg)) {
            arguments.operands.push_back(arg);
            continue;
        }
        // Without an equals sign find returns npos, and substr then takes the whole argument;
        // "--size=8x8" gives the name "--size".
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Arguments with a single dash are never looked up, so they end in the error below.
        const OptionSpec* spec = arg.rfind("--", 0) == 0 ? find_option(command, name) : nullptr;
        if (!spec) {
            error = "unknown option '" + arg + "'";
            if (arg.rfind("--", 0) != 0) error += " (a file of that name is written ./" + arg + ")";
            return Parse::error;
        }
        if (equals != std::string::npos) {
            arguments.options.emplace_back(name, arg.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, even when it begins
            // with a dash.
            arguments.options.emplace_back(name, args[++i]);
        } else {
            error = name + " needs a value (" + spec->value_name + ")";
            return Parse::error;
        }
    }
    return Parse::run;
}

bool all_digits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The limit of five characters keeps atoi within int. side is written before the range check, so
// it can hold a refused value.
bool parse_side(const std::string& text, int& side) {
    if (!all_digits(text) || text.size() > 5) return false;
    side = std::atoi(text.c_str());
    return side >= 1 && side <= MAX_PICTURE_SIDE;
}

}  // namespace

// Both sides must pass, and the split is at the first 'x'. "640x" and "x480" fail because an empty
// part has no digits. width may already be set when the height is refused.
bool parse_size(const std::string& text, int& width, int& height) {
    const auto cross = text.find('x');
    if (cross == std::string::npos) return false;
    return parse_side(text.substr(0, cross), width) && parse_side(text.substr(cross + 1), height);
}

// The loop runs on after a match, so the last use of a repeated option wins. Null means the option
// was not given; otherwise the pointer leads into options and holds only while that list is
// unchanged.
const std::string* Arguments::option(const char* name) const {
    const std::string* value = nullptr;
    for (const auto& [option_name, option_value] : options) {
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

// Names with a leading dash can still be operands, after "--" or when they look like negative
// numbers, so commands check them here. A lone "-" passes.
bool check_file_operand(const std::string& operand, std::string& error) {
    if (operand.size() > 1 && operand[0] == '-') {
        error = "'" + operand + "' reads as an option, not a file name; write ./" + operand +
                " for a file of that name";
        return false;
    }
    return true;
}

int run_command(const Command& command, const std::vector<std::string>& args) {
    Arguments arguments;
    std::string error;
    switch (parse(command, args, arguments, error)) {
        case Parse::help:
            print_command_help(command, stdout);
            // Flushing here makes a failed write of the help, as on a full disk, show in the exit
            // code.
            return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_RUN_TIME_FAILURE;
        case Parse::error:
            return usage_error(command, error);
        case Parse::run:
            break;
    }
    return command.run(command, arguments);
}

}  // namespace tools
