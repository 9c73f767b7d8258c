#include "command_line/command_line.h"

#include <cstdlib>

#include "capture/output/output_file.h"

namespace capture {
namespace {

bool is_negative_number(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
}

const Option* find_option(const Command& command, const std::string& name) {
    for (const Option& spec : command.options) {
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
            arguments.operands.insert(arguments.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      args.end());
            break;
        }
        if (arg == "-" || arg.empty() || arg[0] != '-' || is_negative_number(arg)) {
            arguments.operands.push_back(arg);
            continue;
        }
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const Option* spec = arg.rfind("--", 0) == 0 ? find_option(command, name) : nullptr;
        if (!spec) {
            error = "unknown option " + quote(arg);
            if (arg.rfind("--", 0) != 0) error += " (a file of that name is written " + quote("./" + arg) + ")";
            return Parse::error;
        }
        if (equals != std::string::npos) {
            arguments.options.emplace_back(name, arg.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            arguments.options.emplace_back(name, args[++i]);
        } else {
            error = name + " needs a value (" + spec->value_name + ")";
            return Parse::error;
        }
    }
    return Parse::run;
}

// The length of the UTF-8 sequence that starts at `at`, or 0 when the bytes
// there are not one (a stray or missing continuation byte, an overlong form,
// a surrogate, past U+10FFFF).
std::size_t utf8_length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    std::size_t length = 0;
    unsigned low = 0x80;  // the range of the second byte
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

void append_escape(std::string& out, unsigned char c) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            out += "\\x";
            out += DIGITS[c >> 4];
            out += DIGITS[c & 15];
    }
}

// `text` with its unprintable bytes escaped; backslashes doubled when asked.
// Sets `escaped` when anything was.
std::string escaped_text(const std::string& text, bool double_backslashes, bool& escaped) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == 0x7F) {
            append_escape(out, c);
            escaped = true;
            ++at;
        } else if (c < 0x80) {
            if (c == '\\' && double_backslashes) out += '\\';
            out += static_cast<char>(c);
            ++at;
        } else if (const std::size_t length = utf8_length(text, at);
                   length == 0 || (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0)) {
            // Not UTF-8, or a control character of the range U+0080 to U+009F.
            for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i)
                append_escape(out, static_cast<unsigned char>(text[at + i]));
            escaped = true;
            at += length == 0 ? 1 : length;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

}  // namespace

std::string quote(const std::string& text) {
    bool escaped = false;
    std::string body = escaped_text(text, false, escaped);
    // A backslash is doubled only where escapes make it ambiguous, so that
    // a plain Windows path reads as typed.
    if (escaped && text.find('\\') != std::string::npos) body = escaped_text(text, true, escaped);
    return "'" + body + "'";
}

const std::string* Arguments::option(const char* name) const {
    const std::string* value = nullptr;
    for (const auto& [option_name, option_value] : options) {
        if (option_name == name) value = &option_value;
    }
    return value;
}

void print_command_help(const Command& command, std::FILE* out) {
    std::fprintf(out, "usage: intro-capture %s\n\n%s\n", command.usage, command.summary);
    if (!command.run) {
        std::fprintf(out, "\nNot in this build: 'intro-capture --help' lists what it has.\n");
        return;
    }
    if (command.details[0] != '\0') std::fprintf(out, "\n%s\n", command.details);
    if (command.output_help) std::fprintf(out, "\n%s\n", command.output_help);
    std::fprintf(out, "\n%s\n", EXIT_STATUS_HELP);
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
    if (operand.empty()) {
        error = "an empty name is not a file name";
        return false;
    }
    if (operand.size() > 1 && operand[0] == '-') {
        error = quote(operand) + " reads as an option, not a file name; write " + quote("./" + operand) +
                " for a file of that name";
        return false;
    }
    return true;
}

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
    if (!fraction.empty() && !parse_whole_number(fraction + std::string(6 - fraction.size(), '0'), 0, 999999, part))
        return false;
    const long long total = seconds * 1000000 + part;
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
    if (!command.run) return run_time_error(command, "not in this build; 'intro-capture --help' lists what it has");
    return command.run(command, arguments);
}

}  // namespace capture
