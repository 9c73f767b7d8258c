// The HUD's geometry: where the timeline lies, which frame a pointer on it
// means, and that the picture puts the playhead and the meters there.
#include "player/hud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "pictures/font.h"

namespace player {
namespace {

// Checks the HUD in both directions between places and meanings: a pixel column is turned into a
// song frame, or a picture is drawn and searched for the column where something was put. Layout
// coordinates count from the window's top and canvas rows from the panel's top, so rows are
// converted before a pixel is read. Text is compared with exact strings and measured in glyph
// widths. END is the song's length in frames and is itself accepted as a position.
constexpr std::uint32_t END = synth::SONG_FRAMES;

pictures::Colour pixel(const pictures::Canvas& canvas, int x, int y) {
    // Pixels lie row after row, four bytes each, and the cast makes the index a size_t sum rather
    // than an int one. Nothing checks x and y here, so callers must keep them inside the canvas.
    const std::uint8_t* p = &canvas.rgba[(std::size_t(y) * canvas.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(Hud, GrowsWithTheWindowAndSitsAtItsFoot) {
    struct Case {
        int width, height, scale;
    };
    // The tighter dimension decides: 3000x400 is wide enough for a larger scale, but its height
    // holds it at 1. 320x200 shows that a small window still gets scale 1, not 0.
    for (const Case& c : {Case{640, 360, 1}, Case{1280, 720, 2}, Case{1920, 1080, 3}, Case{320, 200, 1},
                          Case{3000, 400, 1}}) {
        const HudLayout layout = hud_layout(c.width, c.height);
        EXPECT_EQ(layout.scale, c.scale) << c.width << "x" << c.height;
        EXPECT_EQ(layout.panel_top + layout.panel_height, c.height);
        EXPECT_EQ(layout.panel_width, c.width);
        EXPECT_GT(layout.timeline_top, layout.panel_top);
        EXPECT_LT(layout.timeline_top + layout.timeline_height, c.height);
    }
}

TEST(Hud, ThePointerOnTheTimelineMeansTheFrameBeneathIt) {
    const HudLayout layout = hud_layout(1280, 720);
    const int left = layout.timeline_left;
    // The last column that belongs to the timeline, not the one after it, so both ends of the song
    // can be reached: the first column means frame 0 and this one END.
    const int right = left + layout.timeline_width - 1;
    const int y = layout.timeline_top + 1;
    EXPECT_EQ(timeline_frame(layout, left, END), 0u);
    EXPECT_EQ(timeline_frame(layout, right, END), END);
    // One column's share of the song is allowed, since the halving drops half a column when left +
    // right is odd.
    EXPECT_NEAR(double(timeline_frame(layout, (left + right) / 2, END)), END / 2.0, END / double(layout.timeline_width));
    EXPECT_EQ(timeline_frame(layout, left - 50, END), 0u) << "dragged past the start";
    EXPECT_EQ(timeline_frame(layout, right + 50, END), END) << "dragged past the end";
    EXPECT_TRUE(on_timeline(layout, left, y));
    EXPECT_TRUE(on_timeline(layout, right, layout.timeline_top - 2)) << "close above counts";
    EXPECT_FALSE(on_timeline(layout, left, layout.panel_top - 20));
    EXPECT_FALSE(on_timeline(layout, left, 10));
}

TEST(Hud, DrawsThePlayheadWhereAPressThereWouldSeekOverATranslucentPanel) {
    const HudLayout layout = hud_layout(1280, 720);
    HudFacts facts = {};
    facts.song_end = END;
    facts.rendered = END / 2;
    // At a quarter of the song the playhead lies in the rendered half, clear of the columns
    // sampled below at one third and three quarters of the track.
    facts.position = END / 4;
    facts.levels[2] = 1.0f;  // full scale
    facts.shader = "built-in";
    const pictures::Canvas canvas = draw_hud(layout, facts);
    ASSERT_EQ(canvas.width, layout.panel_width);
    ASSERT_EQ(canvas.height, layout.panel_height);
    // Taking off panel_top turns a window row into a canvas row, here through the middle of the
    // track. Columns need no such step, as the panel is as wide as the window.
    const int row = layout.timeline_top - layout.panel_top + layout.timeline_height / 2;
    int playhead = -1;
    // Ends at the first nearly white column, so playhead is the left edge of the bar, or still -1
    // if there is none.
    for (int x = 0; x < canvas.width && playhead < 0; ++x) {
        const pictures::Colour c = pixel(canvas, x, row);
        if (c.r > 240 && c.g > 240 && c.b > 240) playhead = x;
    }
    // Has to end the test on failure: -1 would be taken for a column by the pixel reads below.
    ASSERT_GE(playhead, 0);
    // Half the scale, 1 pixel in this window, moves from the bar's left edge towards its middle.
    // Two columns of error are allowed.
    EXPECT_NEAR(double(timeline_frame(layout, playhead + layout.scale / 2, END)), END / 4.0,
                2.0 * END / layout.timeline_width);
    // The rendered half is lighter than the rest of the track.
    const pictures::Colour rendered = pixel(canvas, layout.timeline_left + layout.timeline_width / 3, row);
    const pictures::Colour not_yet = pixel(canvas, layout.timeline_left + layout.timeline_width * 3 / 4, row);
    EXPECT_GT(rendered.r, not_yet.r);
    // The scene shows through the panel, not through what is drawn on it.
    const std::uint8_t panel = pixel(canvas, 0, 0).a;
    EXPECT_GT(panel, 0);
    EXPECT_LT(panel, 255);
    EXPECT_EQ(pixel(canvas, playhead, row).a, 255);
    EXPECT_EQ(rendered.a, 255);
}

TEST(Hud, FiguresGiveTheMillisecondsTheSceneIsDrawnAtTheFrameNumberAndTheScale) {
    struct Case {
        // Counted at 44,100 frames a second: 2'690'100 is exactly 61 seconds, shown as 61000.
        std::uint32_t position;
        std::uint64_t frame_number;
        // Zero is shown as a dash rather than as 0.0, while 29.96 is rounded to 30.0.
        double frames_per_second;
        double scale;
        bool automatic;
        const char* expected;
    };
    // 22 frames are 0.499 ms and 23 are 0.522 ms: the scene is drawn at 0
    // and 1, and so the HUD says.
    for (const Case& c :
         {Case{2'690'100, 42, 29.96, 0.617, true, "mm 61000  frame 42  30.0 fps  12.5 ms  scale auto 0.62"},
          Case{22, 1, 0, 1.0, true, "mm 0  frame 1  - fps  12.5 ms  scale auto 1.00"},
          Case{23, 7, 0, 0.5, false, "mm 1  frame 7  - fps  12.5 ms  scale 0.50"}}) {
        HudFacts facts = {};
        facts.position = c.position;
        facts.frame_number = c.frame_number;
        facts.frames_per_second = c.frames_per_second;
        facts.draw_ms = 12.5;
        facts.scale = c.scale;
        facts.scale_automatic = c.automatic;
        EXPECT_EQ(hud_figures(facts), c.expected);
        // The + 3 skips "mm " and atoi stops at the blank after the number, which ties the figure
        // shown to what frame_milliseconds returns.
        EXPECT_EQ(frame_milliseconds(c.position), std::atoi(c.expected + 3));
    }
}

TEST(Hud, TheKeyListNamesEveryKeyInOneColumnAndFitsASmallWindow) {
    std::vector<Key> listed;
    for (const KeyHelp& help : KEY_HELP) listed.insert(listed.end(), {help.key, help.paired});
    // Walks the enumerators by value from the one after none up to quit, so a new key is covered
    // only if it stands between them.
    for (int key = int(Key::none) + 1; key <= int(Key::quit); ++key)
        EXPECT_NE(std::find(listed.begin(), listed.end(), Key(key)), listed.end()) << "key " << key << " unlisted";
    const std::vector<std::string> lines = key_help_lines();
    ASSERT_EQ(lines.size(), std::size(KEY_HELP));
    const std::size_t column = lines[0].find(KEY_HELP[0].action);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].find(KEY_HELP[i].action), column) << lines[i];
    // The smallest window's box holds every line whole.
    const HudLayout layout = hud_layout(320, 200);
    const int usable = 320 - 6 * layout.scale;
    // The line limit equals the number of lines, so none is dropped for want of rows and only the
    // width can cut one.
    const pictures::Canvas box = draw_text_box(lines, usable, int(lines.size()), layout.scale, {255, 255, 255});
    for (const std::string& line : lines)
        EXPECT_LE(pictures::text_width(line, layout.scale) + 6 * layout.scale, box.width) << line;
    EXPECT_LE(box.height, 200);
}

TEST(Hud, TimeMarksStandWhereTheTimelineMeansTheirTimeAndApartAtAnyWidth) {
    struct Case {
        int width, height;
        std::uint32_t step_seconds;
    };
    for (const Case& c : {Case{1280, 720, 10}, Case{1920, 1080, 10}, Case{640, 360, 10}, Case{320, 200, 15},
                          Case{3840, 1080, 5}, Case{40, 200, 300}}) {
        const HudLayout layout = hud_layout(c.width, c.height);
        // The step comes back in song frames, hence the product with the sample rate below. Narrow
        // windows get longer steps: 15 seconds at 320 pixels, 5 at 3840.
        const std::uint32_t step = timeline_mark_step(layout, END);
        EXPECT_EQ(step, c.step_seconds * synth::SAMPLE_RATE) << c.width << "x" << c.height;
        HudFacts facts = {};
        facts.song_end = END;
        facts.position = END;  // the playhead out of the way, at the end
        const pictures::Canvas canvas = draw_hud(layout, facts);
        const int foot = layout.timeline_top - layout.panel_top + layout.timeline_height - 1;
        std::vector<int> marks;
        for (int x = 0; x < canvas.width - 2 * layout.scale; ++x) {
            // A mark is known by its exact blue value and may be several columns wide. Columns
            // within one scale of the last find count as the same mark: at scale 2, a mark found
            // at 100 takes in 101 and 102.
            if (pixel(canvas, x, foot).b == 176 && (marks.empty() || x > marks.back() + layout.scale)) marks.push_back(x);
        }
        // Counts the multiples of the step strictly between 0 and END, so neither end has a mark.
        // A song of exactly three steps has two, and one shorter than a step has none.
        ASSERT_EQ(marks.size(), std::size_t((END - 1) / step)) << c.width;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_NEAR(double(timeline_frame(layout, marks[i], END)), double((i + 1) * step),
                        double(END) / layout.timeline_width)
                << c.width << " mark " << i;
            if (i > 0) {
                // Each mark is placed on a whole column, so rounding can bring two of them one
                // pixel closer.
                EXPECT_GE(marks[i] - marks[i - 1], MIN_MARK_SPACING * layout.scale - 1);
            }
        }
    }
}

TEST(Hud, SongPlaceCountsPatternsAndRows) {
    EXPECT_EQ(song_place(0).pattern, 0u);
    EXPECT_EQ(song_place(0).row, 0u);
    // 16 * 5 + 3 is 83 whole rows, which is row 3 of pattern 5. The 7 frames more lie inside that
    // row and must not change it.
    const SongPlace place = song_place(synth::TICK_LENGTH * (16 * 5 + 3) + 7);
    EXPECT_EQ(place.pattern, 5u);
    EXPECT_EQ(place.row, 3u);
    EXPECT_EQ(song_place(END).pattern, synth::PATTERNS_PER_TRACK - 1) << "the end is on the last row";
    EXPECT_EQ(song_place(END).row, 15u);
}

TEST(Hud, TheSceneLabelShortensItsWordsAndTheNameRatherThanCutAWord) {
    const int CHARACTER = pictures::GLYPH_WIDTH + 1;  // at scale 1
    struct Case {
        bool failed;
        int characters;
        std::string label;
    };
    // Widths step down through each shorter form. "scene: tunnel... (error)" is exactly 24
    // characters and "scene: tu..." exactly 12, so these also test that a label filling its room
    // is accepted.
    const Case cases[] = {
        {true, 60, "scene: tunnel.glsl (error: showing the last good one)"},
        {true, 40, "scene: tunnel.glsl (error)"},
        {true, 24, "scene: tunnel... (error)"},
        {true, 10, "error"},
        {true, 4, "e..."},
        {false, 40, "scene: tunnel.glsl"},
        {false, 12, "scene: tu..."},
        {false, 6, "scene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.characters << " characters");
        // The room for n characters is n pitches less one pixel, as no gap follows the last glyph.
        const std::string label = scene_label("tunnel.glsl", c.failed, c.characters * CHARACTER - 1, 1);
        EXPECT_EQ(label, c.label);
        EXPECT_LE(pictures::text_width(label, 1), c.characters * CHARACTER - 1);
    }
}

TEST(Hud, ATextBoxCutsWhatDoesNotFit) {
    const std::vector<std::string> lines = {"scene.glsl:12:5: error: syntax error", "second", "third", "fourth"};
    const pictures::Canvas box = draw_text_box(lines, 120, 3, 1, {255, 255, 255});
    EXPECT_LE(box.width, 120);
    const int pitch = pictures::GLYPH_HEIGHT + 2;
    // Three pixels of margin above and below, then three rows of one pitch. The pitch includes a
    // gap of 2, taken off once because none follows the last row.
    EXPECT_EQ(box.height, 2 * 3 + 3 * pitch - 2) << "two lines and a line saying how many more";
}

}  // namespace
}  // namespace player
