// intro-player's command line: what is taken, and what is refused.
#include "player/options.h"

#include <gtest/gtest.h>

namespace player {
namespace {

// Feeds argument lists to the option parser and checks the three things it gives back: the
// outcome, the options filled in and the error text. Taking the list by value lets a test write it
// as a braced list in the call. The tables use fresh options and a fresh error string for each
// case, so nothing carries over from one command line to the next. Messages are searched for a
// telling part rather than compared whole, which leaves their remaining wording free to change.
ParseOutcome parse(std::vector<std::string> arguments, PlayerOptions& options, std::string& error) {
    return parse_options(arguments, options, error);
}

TEST(Options, DefaultsAndEveryOption) {
    PlayerOptions o;
    std::string error;
    ASSERT_EQ(parse({}, o, error), ParseOutcome::run);
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
    EXPECT_TRUE(o.scale_automatic);
    EXPECT_FALSE(o.at_given || o.paused || o.loop_given || o.fullscreen || o.hud || o.mute);

    // Goes on with the options the empty command line left at their defaults. Both ways of giving
    // a value are used, as the next argument and, for --fps, after an equals sign.
    ASSERT_EQ(parse({"--at", "60", "--paused", "--loop", "1:00", "1:02.5", "--size", "640x360", "--scale", "0.25",
                     "--fullscreen", "--shader", "scene.glsl", "--hud", "--mute", "--fps=30"},
                    o, error),
              ParseOutcome::run)
        << error;
    EXPECT_TRUE(o.at_given);
    // 60 seconds at 44,100 frames each. The loop's "1:00" is the same moment in minutes and
    // seconds and must give the same frame.
    EXPECT_EQ(o.at_frame, 2'646'000u);
    EXPECT_TRUE(o.paused && o.loop_given && o.fullscreen && o.hud && o.mute);
    EXPECT_EQ(o.loop_start, 2'646'000u);
    // 1:02.5 is 62.5 seconds, and 62.5 * 44,100 is 2'756'250, so fractions of a second count.
    EXPECT_EQ(o.loop_end, 2'756'250u);
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 360);
    EXPECT_FALSE(o.scale_automatic);
    EXPECT_EQ(o.scale, 0.25);
    EXPECT_EQ(o.shader_file, "scene.glsl");
    EXPECT_EQ(o.fps_cap, 30);
}

TEST(Options, ScaleIsAutomaticUnlessFixedAndTheLatestGivenWins) {
    struct Case {
        std::vector<std::string> arguments;
        bool automatic;
        double scale;
    };
    // 0.1 and 1 are the ends of the range and both are taken. An "auto" after 0.5 must also put
    // the scale back to 1.0, not merely set the automatic flag.
    for (const Case& c : {Case{{"--scale", "auto"}, true, 1.0}, Case{{"--scale=1"}, false, 1.0},
                          Case{{"--scale", "0.1"}, false, 0.1}, Case{{"--scale", "0.5", "--scale", "auto"}, true, 1.0},
                          Case{{"--scale", "auto", "--scale", "0.5"}, false, 0.5}}) {
        PlayerOptions o;
        std::string error;
        ASSERT_EQ(parse(c.arguments, o, error), ParseOutcome::run) << error;
        EXPECT_EQ(o.scale_automatic, c.automatic) << c.arguments.back();
        EXPECT_EQ(o.scale, c.scale) << c.arguments.back();
    }
}

TEST(Options, WrongCommandLinesSayWhat) {
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    // Several cases sit on an edge: a loop from 5 to 5 is refused because A must come strictly
    // before B, "0x10" is a width of zero and not a hexadecimal number, and "Auto" fails because
    // case matters.
    for (const Case& c : {Case{{"--bogus"}, "unknown option '--bogus'"}, Case{{"extra"}, "unexpected argument 'extra'"},
                          Case{{"--at"}, "--at needs a value"}, Case{{"--at", "200"}, "--at must be a time"},
                          Case{{"--loop", "5"}, "--loop needs 2 values"},
                          Case{{"--loop", "9", "5"}, "--loop A B needs A before B"},
                          Case{{"--loop", "5", "5"}, "--loop A B needs A before B"},
                          Case{{"--size", "640"}, "--size must be WIDTHxHEIGHT"},
                          Case{{"--size", "0x10"}, "--size must be WIDTHxHEIGHT"},
                          Case{{"--scale", "0.05"}, "--scale must be auto or a number from 0.1 to 1"},
                          Case{{"--scale", "1.5"}, "--scale must be auto or a number from 0.1 to 1"},
                          Case{{"--scale", "Auto"}, "--scale must be auto or a number from 0.1 to 1, not 'Auto'"},
                          Case{{"--scale", ""}, "--scale must be auto or a number"},
                          Case{{"--fps", "0"}, "--fps must be a number from 1 to 1000"},
                          Case{{"--shader", ""}, "--shader needs a file name"},
                          Case{{"--hud=yes"}, "--hud takes no value"}}) {
        PlayerOptions o;
        std::string error;
        EXPECT_EQ(parse(c.arguments, o, error), ParseOutcome::usage_error) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << "'" << error << "' does not say '" << c.says << "'";
    }
    PlayerOptions o;
    std::string error;
    // Help is an outcome of its own, given even when a valid option comes before it.
    EXPECT_EQ(parse({"--at", "5", "--help"}, o, error), ParseOutcome::help);
}

// What was typed comes back quoted, with the bytes a terminal would act on
// written as escapes, whichever message echoes it.
TEST(Options, EchoedArgumentsAreEscaped) {
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    // Arguments hold the real bytes, while the doubled backslashes in the expected text stand for
    // a visible backslash. Newline, return and tab have short escapes and the others are written
    // as \x with two digits. The last case is one UTF-8 control character of two bytes, and each
    // byte is escaped by itself.
    for (const Case& c : {Case{{"--bogus\x1b[2J"}, "unknown option '--bogus\\x1b[2J'"},
                          Case{{"extra\nline"}, "unexpected argument 'extra\\nline'"},
                          Case{{"--at", "1\r"}, "not '1\\r'"},
                          Case{{"--loop", "9\x07", "5"}, "not '9\\x07'"},
                          Case{{"--loop", "5", "9\x7f"}, "not '9\\x7f'"},
                          Case{{"--size", "640x\x9b"}, "not '640x\\x9b'"},
                          Case{{"--scale", "\t"}, "not '\\t'"},
                          Case{{"--fps", "\xc2\x85"}, "not '\\xc2\\x85'"}}) {
        PlayerOptions o;
        std::string error;
        EXPECT_EQ(parse(c.arguments, o, error), ParseOutcome::usage_error) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << "'" << error << "' does not say '" << c.says << "'";
        // Where char is signed, bytes from 0x80 up are negative and would pass for less than 0x20,
        // hence the test for byte >= 0. This loop therefore looks only for the ASCII control
        // bytes, and the expected texts above cover the higher ones.
        for (char byte : error) EXPECT_FALSE((byte >= 0 && byte < 0x20) || byte == 0x7f) << "a control byte in " << error;
    }
}

}  // namespace
}  // namespace player
