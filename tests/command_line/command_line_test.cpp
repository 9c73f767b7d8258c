// The command line as the three programs read it: what the reader makes of
// a line, how echoed text is quoted, and the strict numbers and times.
#include "command_line/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace command_line {
namespace {

// The third member is the number of values an option takes. --size leaves it out and the cases
// below treat it as taking one; --hud takes none and so has no text for its values.
constexpr Option OPTIONS[] = {{"--size", "WxH"}, {"--loop", "A B", 2}, {"--hud", nullptr, 0}};

// What was read, as one line: the operands, then each option with its
// values ("size=4x5 loop=1,2 hud=").
std::string read_as_text(const Arguments& arguments) {
    std::string text;
    // Operands are written before options, so the text does not show how the two were mixed on the
    // line: "--hud x" reads as "[x] hud=". The brackets make an empty operand visible as "[]".
    for (const std::string& operand : arguments.operands) text.append("[").append(operand).append("]");
    for (const GivenOption& option : arguments.options) {
        // The 2 is a starting position that drops the leading dashes, so "--size" is written as
        // "size".
        text.append(" ").append(option.name, 2).append("=");
        for (std::size_t i = 0; i < option.values.size(); ++i) text.append(i ? "," : "").append(option.values[i]);
    }
    return text;
}

TEST(CommandLine, ReadsOptionsOperandsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        // When false, a plain argument is an error, and the message for an unknown "-x" leaves out
        // the hint about "./-x".
        bool takes_operands;
        Reading reading;
        std::string read;  // what was read, or the error
    };
    // Help wins over an unknown option earlier on the line, and also where --size still lacks its
    // value. After "--" it is an ordinary operand.
    const Case cases[] = {
        {{}, true, Reading::run, ""},
        {{"a", "-", "-5", ""}, true, Reading::run, "[a][-][-5][]"},
        {{"--size", "2x3", "--size=4x5"}, true, Reading::run, " size=2x3 size=4x5"},
        {{"--loop", "1", "2", "--loop=3", "4"}, true, Reading::run, " loop=1,2 loop=3,4"},
        {{"--hud", "x"}, true, Reading::run, "[x] hud="},
        // A value is taken whatever it looks like; after -- nothing is an option.
        {{"--size", "--hud", "--", "--size", "-x", "--help"}, true, Reading::run, "[--size][-x][--help] size=--hud"},
        {{"x", "--bogus", "--size", "--help"}, true, Reading::help, ""},
        {{"-h"}, false, Reading::help, ""},
        {{"--bogus"}, true, Reading::usage_error, "unknown option '--bogus'"},
        {{"--bogus=1"}, true, Reading::usage_error, "unknown option '--bogus=1'"},
        {{"-x"}, true, Reading::usage_error, "unknown option '-x' (a file of that name is written './-x')"},
        {{"-x"}, false, Reading::usage_error, "unknown option '-x'"},
        {{"--siz\x1b[2J"}, true, Reading::usage_error, "unknown option '--siz\\x1b[2J'"},
        {{"--size"}, true, Reading::usage_error, "--size needs a value (WxH)"},
        {{"--loop", "1"}, true, Reading::usage_error, "--loop needs 2 values (A B)"},
        {{"--hud=1"}, true, Reading::usage_error, "--hud takes no value"},
        {{"--hud", "extra\n"}, false, Reading::usage_error, "unexpected argument 'extra\\n'"},
        {{"--", "-"}, false, Reading::usage_error, "unexpected argument '-'"},
    };
    for (const Case& c : cases) {
        Arguments arguments;
        std::string error;
        const Reading reading = read_arguments({OPTIONS, c.takes_operands}, c.args, arguments, error);
        std::string line;
        // The arguments are quoted for the failure message because some are empty or hold control
        // bytes.
        for (const std::string& arg : c.args) line += quote(arg) + " ";
        EXPECT_EQ(reading, c.reading) << line;
        // A case that ends in help compares only the reading, so its read text stays empty.
        if (reading == Reading::run) {
            EXPECT_EQ(read_as_text(arguments), c.read) << line;
        } else if (reading == Reading::usage_error) {
            EXPECT_EQ(error, c.read) << line;
        }
    }
}

TEST(CommandLine, TheLastUseOfAnOptionCounts) {
    Arguments arguments;
    std::string error;
    ASSERT_EQ(read_arguments({OPTIONS}, {"--size", "1x1", "--hud", "--size=2x2"}, arguments, error), Reading::run);
    // This stops the test on a null pointer, which the next line would dereference.
    ASSERT_NE(arguments.option("--size"), nullptr);
    EXPECT_EQ(*arguments.option("--size"), "2x2");
    EXPECT_EQ(arguments.option("--loop"), nullptr);
    // --hud was given, yet the answer is null just as for the absent --loop, because it has no
    // value to point to. A null from option() therefore does not prove that a flag was left out.
    EXPECT_EQ(arguments.option("--hud"), nullptr);
}

TEST(CommandLine, QuotingEscapesWhatATerminalWouldActOn) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    // A backslash stays single while nothing else in the text needs escaping. In the last case the
    // newline does, so the backslash typed before x1b is doubled; otherwise those four plain
    // characters would read like an escaped byte.
    const Case cases[] = {
        {"plain name.wav", "'plain name.wav'"},
        {"", "''"},
        {"a\nb\tc\rd", "'a\\nb\\tc\\rd'"},
        {"\x1b[2J\x07\x7f", "'\\x1b[2J\\x07\\x7f'"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5'"},  // UTF-8 stays
        {"\xc2\x85", "'\\xc2\\x85'"},          // a control character of U+0080 to U+009F
        {"\xff\xc3", "'\\xff\\xc3'"},          // not UTF-8, or cut short
        {"\xc0\xaf", "'\\xc0\\xaf'"},          // an overlong form
        {"\xed\xa0\x80", "'\\xed\\xa0\\x80'"}, // a surrogate
        {"C:\\scenes\\a.glsl", "'C:\\scenes\\a.glsl'"},
        {"C:\\x1b\n", "'C:\\\\x1b\\n'"},  // once escaped, a backslash is doubled
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quote(c.text), c.quoted);
        // Strips the outer quotes from the expected text, so escaped() must give the same as
        // quote() without them. For the empty text, "''" leaves nothing.
        EXPECT_EQ(escaped(c.text), c.quoted.substr(1, c.quoted.size() - 2));
    }
}

TEST(CommandLine, NumbersAndSizesAreReadStrictly) {
    // The last text is about 1e20, more than a 64-bit long long can hold, so it must be refused
    // rather than wrap into the range.
    for (const char* wrong : {"", "-1", "+1", " 1", "1 ", "1e3", "0x10", "1.0", "99999999999999999999"}) {
        // The 7 is a marker: a refused text must leave the caller's value as it was.
        long long value = 7;
        EXPECT_FALSE(parse_whole_number(wrong, 0, 1000, value)) << quote(wrong);
        EXPECT_EQ(value, 7);
    }
    long long value = 0;
    // Leading zeros are allowed and do not mean octal, which would give 34.
    EXPECT_TRUE(parse_whole_number("0042", 0, 1000, value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(parse_whole_number("1001", 0, 1000, value));

    int width = 0, height = 0;
    EXPECT_TRUE(parse_size("640x360", 8192, width, height));
    // Checks both sides in one number, 6400360, which would differ if width and height were
    // swapped.
    EXPECT_EQ(width * 10000 + height, 640 * 10000 + 360);
    // "0x10" is refused here as a width of 0, not as a hexadecimal number.
    for (const char* wrong : {"640", "0x10", "10x0", "8193x1", "640X360", "640x360x2", "x360", " 640x360"})
        EXPECT_FALSE(parse_size(wrong, 8192, width, height)) << wrong;

    double number = 0;
    EXPECT_TRUE(parse_decimal("0.25", 0.1, 1, number));
    // 0.25 and 0.5 are exact in binary, so comparing with == is sound.
    EXPECT_EQ(number, 0.25);
    EXPECT_TRUE(parse_decimal(".5", 0.1, 1, number));
    EXPECT_EQ(number, 0.5);
    for (const char* wrong : {"0.05", "1.5", "1.", ".", "", "-0.5", "5e-1", "inf", "nan", "0,5", "0.5 "})
        EXPECT_FALSE(parse_decimal(wrong, 0.1, 1, number)) << wrong;

    long long microseconds = 0;
    EXPECT_TRUE(parse_seconds("12.000125", 60'000'000, microseconds));
    EXPECT_EQ(microseconds, 12'000'125);
    // The first text is one microsecond over the limit; the second has a seventh decimal, finer
    // than a microsecond.
    for (const char* wrong : {"60.000001", "1.0000001", "5.", "", "1:00"})
        EXPECT_FALSE(parse_seconds(wrong, 60'000'000, microseconds)) << wrong;
}

// The song's length and rate as the intro's song has them: 7,307,936
// frames at 44100 Hz, 2:45.713 to the nearest millisecond.
TEST(CommandLine, SongTimesAsSecondsOrAsAClockWritesThem) {
    constexpr std::uint32_t RATE = 44100;
    constexpr std::uint32_t END = 7'307'936;
    struct Case {
        const char* text;
        bool taken;
        std::uint32_t frame;
    };
    // At this rate 2:45.713 comes to about frame 7,307,943 and 165.7133 to about 7,307,956. Both
    // lie slightly past the end and are taken as END, while 165.8, some 3,800 frames past it, is
    // refused. In the clock form the seconds need two digits and must be below 60.
    const Case cases[] = {
        {"0", true, 0},           {"30", true, 1'323'000},  {"30.5", true, 1'345'050}, {".5", true, 22050},
        {"0:07", true, 7 * RATE}, {"1:00.5", true, 2'668'050}, {"2:45.713", true, END}, {"165.7133", true, END},
        {"165.8", false, 0},      {"2:46", false, 0},       {"1:60", false, 0},        {"1:5", false, 0},
        {"1:5.5", false, 0},      {"-1", false, 0},         {"1e3", false, 0},         {"", false, 0},
        {".", false, 0},          {" 5", false, 0},         {"5s", false, 0},          {"200", false, 0},
        {":30", false, 0},        {"1:", false, 0},         {"1:30:00", false, 0},     {"0.1234567", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t frame = 12345;
        EXPECT_EQ(parse_song_time(c.text, END, RATE, frame), c.taken) << quote(c.text);
        // A refused time must leave the marker 12345 in place.
        EXPECT_EQ(frame, c.taken ? c.frame : 12345) << quote(c.text);
    }
}

}  // namespace
}  // namespace command_line
