#include "shell/shell_logic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace shell {
namespace {

TEST(WindowPlacement, CentresWithAnArithmeticShift) {
    struct Case {
        int screen_width, screen_height, window_width, window_height;
        int x, y;
    };
    const Case cases[] = {
        {1920, 1080, 1920, 1080, 0, 0},           // fullscreen, or a frameless window on its own screen
        {2560, 1440, 1920, 1080, 320, 180},       // room to spare
        {2561, 1441, 1920, 1080, 320, 180},       // odd room rounds down
        {1920, 1080, 1936, 1119, -8, -20},        // framed window on a screen its size: -39 halves to -20
        {1600, 900, 1920, 1080, -160, -90},       // smaller screen
        {1, 1, 1920, 1080, -960, -540},
        {0, 0, 1920, 1080, -960, -540},           // screen size unknown
    };
    for (const Case& c : cases) {
        const WindowPlacement place = window_placement(c.screen_width, c.screen_height, c.window_width, c.window_height);
        EXPECT_EQ(place.x, c.x) << c.screen_width << " wide screen, " << c.window_width << " wide window";
        EXPECT_EQ(place.y, c.y) << c.screen_height << " high screen, " << c.window_height << " high window";
        EXPECT_EQ(place.width, c.window_width);
        EXPECT_EQ(place.height, c.window_height);
    }
}

TEST(ElapsedTime, SurvivesTheWrapOfTheClock) {
    EXPECT_EQ(elapsed_ms(1000, 1000), 0);
    EXPECT_EQ(elapsed_ms(21000, 1000), 20000);
    EXPECT_EQ(elapsed_ms(5, 0xFFFFFFF0u), 21);  // the clock wrapped between start and now
    EXPECT_EQ(elapsed_ms(0x7FFFFFFFu, 0), 0x7FFFFFFF);
    EXPECT_EQ(elapsed_ms(0x80000000u, 0), -0x7FFFFFFF - 1);  // after 2^31 ms the time turns negative
}

std::string unshown(const char* text, const char* caption) {
    std::FILE* stream = std::tmpfile();
    write_unshown_message(stream, text, caption);
    std::rewind(stream);
    std::string written;
    for (int c; (c = std::fgetc(stream)) != EOF;) written += static_cast<char>(c);
    std::fclose(stream);
    return written;
}

TEST(UnshownMessage, GoesOutAsCaptionAndTextOnWholeLines) {
    EXPECT_EQ(unshown("window_init()!", "error"), "error: window_init()!\n");
    EXPECT_EQ(unshown("fullscreen?", "zu_"), "zu_: fullscreen?\n");
    // A compiler log comes with an empty caption and its own line ends.
    EXPECT_EQ(unshown("0:1(2): error: syntax error\n", ""), "0:1(2): error: syntax error\n");
    EXPECT_EQ(unshown("", ""), "\n");
}

}  // namespace
}  // namespace shell
