/*
 * Sorts a program's words into options and operands, makes text printable for messages, and parses
 * numbers, sizes and times strictly. read_arguments first looks for a help request, then walks the
 * words once, matching names against the caller's Syntax and collecting results in Arguments,
 * which option() searches afterwards. The parsers rest on parse_whole_number, the one place where
 * digits become a value; parse_seconds adds the fraction and parse_song_time the clock form. Each
 * parser returns false on bad input and writes its results only once everything has been checked,
 * so a caller's defaults survive a failure.
 */
#include "command_line/command_line.h"

namespace command_line {
namespace {

// Only the first two characters decide: "-5" and "-5x" are both operands, while "-.5" is not and
// goes on to be read as an option.
bool is_negative_number(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
}

// The match is exact, with no abbreviations. The pointer leads into the caller's table and lives
// as long as that does.
const Option* find_option(std::span<const Option> options, const std::string& name) {
    for (const Option& spec : options) {
        if (name == spec.name) return &spec;
    }
    return nullptr;
}

// The length of the UTF-8 sequence that starts at `at`, or 0 when the bytes
// there are not one (a stray or missing continuation byte, an overlong form,
// a surrogate, past U+10FFFF).
std::size_t utf8_length(const std::string& text, std::size_t at) {
    // Past the end this yields 0, which lies outside every continuation range, so a sequence cut
    // off by the end of the text is rejected without reading beyond it.
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    std::size_t length = 0;
    unsigned low = 0x80;  // the range of the second byte
    unsigned high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms; 80 to BF are
    // continuation bytes and cannot lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte needs a narrower range: E0 A0 80 is U+0800, the first character
        // that needs three bytes, and ED 9F BF is U+D7FF, the last before the surrogates.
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
            // Always two digits, so that a digit following in the text cannot be taken for part of
            // the escape: byte 1B before "7" gives \x1b7.
            out += "\\x";
            out += DIGITS[c >> 4];
            out += DIGITS[c & 15];
    }
}

// `text` with its unprintable bytes escaped; backslashes doubled when asked.
// Sets `any_escaped` when anything was.
std::string escaped_text(const std::string& text, bool double_backslashes, bool& any_escaped) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == 0x7F) {
            append_escape(out, c);
            any_escaped = true;
            ++at;
        } else if (c < 0x80) {
            // Doubling does not set `any_escaped`, which reports unprintable bytes alone.
            if (c == '\\' && double_backslashes) out += '\\';
            out += static_cast<char>(c);
            ++at;
        } else if (const std::size_t length = utf8_length(text, at);
                   length == 0 || (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0)) {
            // Not UTF-8, or a control character of the range U+0080 to U+009F.
            for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i)
                append_escape(out, static_cast<unsigned char>(text[at + i]));
            any_escaped = true;
            // An invalid byte is passed over alone, so that good text right after it is still
            // recognised: C3 followed by "A" gives \xc3A.
            at += length == 0 ? 1 : length;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

}  // namespace

std::string escaped(const std::string& text) {
    bool escapes = false;
    // The first pass finds out whether anything needs escaping. A second one starts again from
    // `text`, not from `body`, whose escapes would have their own backslashes doubled.
    std::string body = escaped_text(text, false, escapes);
    // A backslash is doubled only where escapes make it ambiguous, so that
    // a plain Windows path reads as typed.
    if (escapes && text.find('\\') != std::string::npos) body = escaped_text(text, true, escapes);
    return body;
}

std::string quote(const std::string& text) {
    std::string quoted = "'";
    quoted += escaped(text);
    quoted += '\'';
    return quoted;
}

// The pointer leads into this object and holds until its options change. A switch yields nullptr
// even when given, so its presence has to be looked up in `options`.
const std::string* Arguments::option(const char* name) const {
    const std::string* value = nullptr;
    for (const GivenOption& given : options) {
        if (given.name == name) value = given.values.empty() ? nullptr : &given.values.front();
    }
    return value;
}

Reading read_arguments(const Syntax& syntax, const std::vector<std::string>& args, Arguments& arguments,
                       std::string& error) {
    // --help wins over anything else on the line, so that asking for help
    // never runs the program or ends in an error.
    for (const std::string& arg : args) {
        // Words after "--" are operands, so "--help" there is one too. Before it, even a "--help"
        // standing where an option's value would be counts as a request for help.
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") return Reading::help;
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
        // Only names with two dashes are looked up, so "-x" is unknown whatever the table holds.
        const Option* spec = arg.rfind("--", 0) == 0 ? find_option(syntax.options, name) : nullptr;
        if (!spec) {
            error = "unknown option " + quote(arg);
            if (syntax.takes_operands && arg.rfind("--", 0) != 0)
                error += " (a file of that name is written " + quote("./" + arg) + ")";
            return Reading::usage_error;
        }
        GivenOption given{name, {}};
        if (equals != std::string::npos) {
            if (spec->values == 0) {
                error = name + " takes no value";
                return Reading::usage_error;
            }
            // The split is at the first '=', so --a=b=c has the value "b=c", and "--a=" gives an
            // empty value that still counts as one.
            given.values.push_back(arg.substr(equals + 1));
        }
        // Values are taken whatever they look like, a leading dash included. For an option of two
        // values, "--NAME=A B" takes A from its own word and B from the next; advancing `i` keeps
        // B from being read again as an operand.
        while (static_cast<int>(given.values.size()) < spec->values && i + 1 < args.size())
            given.values.push_back(args[++i]);
        if (static_cast<int>(given.values.size()) < spec->values) {
            error = name + " needs " + (spec->values == 1 ? "a value" : std::to_string(spec->values) + " values") +
                    " (" + spec->value_names + ")";
            return Reading::usage_error;
        }
        arguments.options.push_back(std::move(given));
    }
    // Checked after the loop, so a faulty option anywhere on the line is reported before a stray
    // operand.
    if (!syntax.takes_operands && !arguments.operands.empty()) {
        error = "unexpected argument " + quote(arguments.operands.front());
        return Reading::usage_error;
    }
    return Reading::run;
}

bool check_file_operand(const std::string& operand, std::string& error) {
    if (operand.empty()) {
        error = "an empty name is not a file name";
        return false;
    }
    // "-" alone passes. "-5", which read_arguments accepts as an operand, is refused here, where a
    // file name is wanted.
    if (operand.size() > 1 && operand[0] == '-') {
        error = quote(operand) + " reads as an option, not a file name; write " + quote("./" + operand) +
                " for a file of that name";
        return false;
    }
    return true;
}

// Leading zeros are accepted but count towards the eighteen digits.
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
    // With a second 'x', as in "10x20x30", the height's text is "20x30", which fails as a number.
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
    // More decimals are refused rather than rounded; this also keeps the padding length below from
    // wrapping around.
    if (fraction.size() > 6) return false;
    long long seconds = 0;
    long long part = 0;
    if (!whole.empty() && !parse_whole_number(whole, 0, max_microseconds / 1000000, seconds)) return false;
    // Padding to six digits turns the fraction into microseconds: "12.5" gives "500000", hence
    // 12500000 in all.
    if (!fraction.empty() && !parse_whole_number(fraction + std::string(6 - fraction.size(), '0'), 0, 999999, part))
        return false;
    const long long total = seconds * 1000000 + part;
    // The bound on whole seconds ignores the fraction: with a maximum of 2500000, "2.7" passes as
    // 2 and is caught only here.
    if (total > max_microseconds) return false;
    microseconds = total;
    return true;
}

bool parse_decimal(const std::string& text, double low, double high, double& value) {
    // Digits, then optionally a point and digits. Fifteen digits in all are
    // exact in a double, as is ten to the power of the decimals, so their
    // quotient is the nearest double to the number written.
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    if ((point != std::string::npos && fraction.empty()) || (whole.empty() && fraction.empty())) return false;
    if (whole.size() + fraction.size() > 15) return false;
    long long digits = 0;
    // The digits are read with the point taken out: "0.125" becomes 125, divided by 1000.
    if (!parse_whole_number(whole + fraction, 0, 999'999'999'999'999, digits)) return false;
    double scale = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i) scale *= 10;
    const double parsed = static_cast<double>(digits) / scale;
    if (parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool parse_song_time(const std::string& text, std::uint32_t song_frames, std::uint32_t rate, std::uint32_t& frame) {
    constexpr long long MICROSECONDS = 1'000'000;
    // The end written to the millisecond may lie up to a millisecond past it.
    const long long longest = (song_frames * MICROSECONDS + rate * 1000LL) / rate;
    long long microseconds = 0;
    if (const auto colon = text.find(':'); colon == std::string::npos) {
        if (!parse_seconds(text, longest, microseconds)) return false;
    } else {
        // Two digits of seconds below 60, as a clock writes them.
        const std::string within = text.substr(colon + 1);
        long long minutes = 0;
        long long seconds = 0;
        if (!parse_whole_number(text.substr(0, colon), 0, longest / (60 * MICROSECONDS), minutes) ||
            within.size() < 2 || (within.size() > 2 && within[2] != '.') || within[0] < '0' || within[0] > '9' ||
            within[1] < '0' || within[1] > '9' || !parse_seconds(within, 60 * MICROSECONDS - 1, seconds))
            return false;
        // "1:00.5" gives 60500000. The limit on minutes ignores the seconds, so the sum is checked
        // again.
        microseconds = minutes * 60 * MICROSECONDS + seconds;
        if (microseconds > longest) return false;
    }
    // Adding half a unit before dividing rounds to the nearest frame. The allowance in `longest`
    // can lead past the end, so the result is capped: "1.001" in a song of 44100 frames at that
    // rate comes to 44144 and becomes 44100.
    const long long nearest = (microseconds * rate + MICROSECONDS / 2) / MICROSECONDS;
    frame = static_cast<std::uint32_t>(nearest < song_frames ? nearest : song_frames);
    return true;
}

}  // namespace command_line
