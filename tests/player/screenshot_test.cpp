// The screenshot key's names and the command line it prints.
#include "player/screenshot.h"

#include <gtest/gtest.h>

#include <set>

namespace player {
namespace {

// The second name already ends in -2, so the counter is the index plus one and the last index, 98,
// gives -99.
TEST(Screenshot, NamesCarryTheMillisecondsAndAreAllDifferent) {
    const std::vector<std::string> names = screenshot_names(61000);
    // This stops the test on a wrong count, since front(), [1] and back() may not be used on a
    // list too short for them.
    ASSERT_EQ(names.size(), std::size_t(SCREENSHOT_NAMES));
    EXPECT_EQ(names.front(), "intro-player-61000ms.png");
    EXPECT_EQ(names[1], "intro-player-61000ms-2.png");
    EXPECT_EQ(names.back(), "intro-player-61000ms-99.png");
    // A set drops duplicates, so equal sizes mean no two names are the same.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST(Screenshot, TheCommandLineNamesTheSceneFileAsOneShellWord) {
    struct Case {
        const char* file;
        const char* expected;
    };
    // An empty path leaves out --shader and a plain one stays bare, while a space or a shell
    // character brings single quotes. Inside those, $ and ; mean nothing to the shell, but a quote
    // must close the word, stand escaped and open it again.
    for (const Case& c : {Case{"", "intro-capture frame 5 OUT.png --size WIDTHxHEIGHT"},
                          Case{"scenes/a-1.glsl", "intro-capture frame 5 OUT.png --size WIDTHxHEIGHT --shader scenes/a-1.glsl"},
                          Case{"my scene.glsl", "intro-capture frame 5 OUT.png --size WIDTHxHEIGHT --shader 'my scene.glsl'"},
                          Case{"it's $HOME;x", "intro-capture frame 5 OUT.png --size WIDTHxHEIGHT --shader 'it'\\''s $HOME;x'"},
                          // A byte a terminal acts on is shown escaped, never raw.
                          Case{"a\x1b]0;b\n", "intro-capture frame 5 OUT.png --size WIDTHxHEIGHT --shader 'a\\x1b]0;b\\n'"}})
        EXPECT_EQ(capture_command_line(5, c.file), c.expected) << c.file;
}

}  // namespace
}  // namespace player
