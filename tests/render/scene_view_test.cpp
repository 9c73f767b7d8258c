// The scene at any size without GL: the view of a target, the scene text
// rewritten to show it, and the averaging of supersampled frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/scene_shader.h"
#include "render/scene_text.h"
#include "render/scene_view.h"
#include "render/supersample.h"

namespace {

using render::SceneView;
using render::ShaderDialect;

std::string size_name(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// The scale is the number of composition units to one target pixel, and the larger of 1920 / width
// and 1080 / height is the one that fits everything in. For 1000 by 1000 these are 1.92 and 1.08,
// so the scale is 1.92 and offset_y is 540 - 500 * 1.92 = -420.
TEST(SceneView, FitsTheWholeCompositionCentredAtAnySize) {
    struct Case {
        int width;
        int height;
        SceneView expected;
    };
    const Case cases[] = {
        {1920, 1080, {1.0f, 0.0f, 0.0f}},  // the intro's window: nothing moves
        {480, 270, {4.0f, 0.0f, 0.0f}},
        {640, 360, {3.0f, 0.0f, 0.0f}},
        {1280, 720, {1.5f, 0.0f, 0.0f}},
        {3840, 2160, {0.5f, 0.0f, 0.0f}},
        {2560, 1080, {1.0f, -320.0f, 0.0f}},   // wider: the scene goes on sideways
        {1000, 1000, {1.92f, 0.0f, -420.0f}},  // squarer: it goes on above and below
        {1080, 1920, {16.0f / 9.0f, 0.0f, -1166.6666f}},
        {1, 1, {1920.0f, -1920.0f * 0.5f + 960.0f, 540.0f - 960.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(size_name(c.width, c.height));
        const SceneView view = render::scene_view(c.width, c.height);
        EXPECT_FLOAT_EQ(view.scale, c.expected.scale);
        EXPECT_NEAR(view.offset_x, c.expected.offset_x, 1e-3);
        EXPECT_NEAR(view.offset_y, c.expected.offset_y, 1e-3);
        // The target's centre shows the composition's centre, and its edges
        // lie on or beyond the composition's on every side.
        EXPECT_NEAR(c.width * 0.5 * view.scale + view.offset_x, 960.0, 1e-3);
        EXPECT_NEAR(c.height * 0.5 * view.scale + view.offset_y, 540.0, 1e-3);
        EXPECT_LE(view.offset_x, 1e-3);
        EXPECT_LE(view.offset_y, 1e-3);
        EXPECT_GE(c.width * view.scale + view.offset_x, 1920.0 - 1e-3);
        EXPECT_GE(c.height * view.scale + view.offset_y, 1080.0 - 1e-3);
        // One side fits exactly: nothing is left as a bar.
        EXPECT_TRUE(std::fabs(c.width * view.scale - 1920.0) < 1e-2 || std::fabs(c.height * view.scale - 1080.0) < 1e-2);
    }
    // The uniform holds the scale twice and then the two offsets, the order in which the
    // declarations added to the scene text read it: .xy multiplies the position and .zw is added.
    float value[4];
    render::scene_view_uniform(render::scene_view(2560, 1080), value);
    EXPECT_EQ(std::vector<float>(value, value + 4), (std::vector<float>{1.0f, 1.0f, -320.0f, 0.0f}));
}

// Sample i of n lies at (i + 0.5) / n - 0.5 from the pixel's centre, so a single sample does not
// move and the fourth of four moves by 0.875 - 0.5 = 0.375.
TEST(SceneView, SupersamplesLieWhereALargerTargetsPixelsDo) {
    EXPECT_EQ(render::supersample_offset(0, 1), 0.0f);
    EXPECT_EQ(render::supersample_offset(0, 2), -0.25f);
    EXPECT_EQ(render::supersample_offset(1, 2), 0.25f);
    EXPECT_EQ(render::supersample_offset(3, 4), 0.375f);
    // Pixel x of 480 split 4 times: sample i sits on the centre of pixel
    // 4x + i of 1920, exactly.
    const SceneView view = render::scene_view(480, 270);
    for (int i = 0; i < 4; ++i) {
        // The shift is in target pixels and gets scaled: with scale 4, sample 3 adds 1.5 to the
        // offset. Position 0.5 then maps to 2 + 1.5 = 3.5, the centre of pixel 3. These values are
        // exact in binary, so the comparison needs no tolerance.
        const SceneView shifted = render::scene_view_shifted(view, render::supersample_offset(i, 4), 0.0f);
        for (const float x : {0.5f, 1.5f, 479.5f}) {
            EXPECT_EQ(x * shifted.scale + shifted.offset_x, 4.0f * (x - 0.5f) + static_cast<float>(i) + 0.5f);
        }
        EXPECT_EQ(shifted.offset_y, 0.0f);
    }
}

// Counts line ends, so a last line without one is not counted; this is fine for comparing a text
// with its rewritten form.
int count_lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The text outside comments, with the comments blanked out.
std::string code_only(const std::string& text) {
    // Blanking keeps the length, so positions in the result match those in the text.
    std::string code = text;
    for (std::size_t at = 0; at < code.size(); ++at) {
        if (code.compare(at, 2, "//") == 0) {
            while (at < code.size() && code[at] != '\n') code[at++] = ' ';
        } else if (code.compare(at, 2, "/*") == 0) {
            const std::size_t end = std::min(code.find("*/", at) + 2, code.size());
            for (; at < end; ++at) code[at] = ' ';
        }
    }
    return code;
}

// Finds the word inside longer names too: gl_FragCoordinate counts as a gl_FragCoord. The callers
// allow for this.
std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

// What the rewriting adds in one place, and how it writes gl_FragCoord.
const std::string DECLARATIONS =
    "uniform vec4 scene_view; vec4 scene_frag_coord() { return vec4(gl_FragCoord.xy * scene_view.xy + "
    "scene_view.zw, gl_FragCoord.zw); } ";
// ES fragment shaders have no default precision for float, so this must stand ahead of the first
// declaration that uses one.
const std::string ES_DECLARATIONS = "precision highp float; precision highp int; ";
// GLSL ES 3.00 has no gl_FragColor, so a text that writes it needs an output of its own.
const std::string ES_COLOUR = "out vec4 scene_colour; ";

// Takes the rewriting back: what is left must be the text handed in.
std::string undone(std::string text, const std::string& added) {
    // The declarations have to go first, because they contain scene_frag_coord() themselves and
    // would no longer be found after the replacement below. If they are missing, the returned note
    // equals no scene text, and the comparison fails with a readable reason.
    const std::size_t at = text.find(added);
    if (at == std::string::npos) return "(declarations missing)";
    text.erase(at, added.size());
    // 18 is the length of "scene_frag_coord()" and 12 below that of "scene_colour". Both loops end
    // because neither replacement contains the word searched for.
    for (std::size_t found; (found = text.find("scene_frag_coord()")) != std::string::npos;) {
        text.replace(found, 18, "gl_FragCoord");
    }
    for (std::size_t found; (found = text.find("scene_colour")) != std::string::npos;) {
        text.replace(found, 12, "gl_FragColor");
    }
    return text;
}

TEST(SizedSceneText, ReadsTheMappedPositionAndKeepsEverythingElse) {
    struct Case {
        const char* what;
        std::string text;
        std::string declarations_before;  // the text that ends just before the declarations
        const char* kept_word;            // an identifier that must come through unchanged
    };
    // The cases pin down where a plain search and replace would go wrong: longer names that
    // contain gl_FragCoord, comments, macros, and literals such as 0x1Fu. They also fix the place
    // of the declarations, after leading comments and directives but ahead of the first code.
    const Case cases[] = {
        {"the intro's scene", render::scene_shader, "\n", "u = scene_frag_coord().xy / R"},
        {"names that only contain it, and comments",
         "// gl_FragCoord in a comment\nuniform float gl_FragCoordinate;\nfloat my_gl_FragCoord;\n"
         "void main() { /* gl_FragCoord */ gl_FragColor = gl_FragCoord * gl_FragCoordinate + my_gl_FragCoord; }\n",
         "// gl_FragCoord in a comment\n", "gl_FragColor = scene_frag_coord() * gl_FragCoordinate + my_gl_FragCoord"},
        {"a version line and extensions stay first",
         "#version 120\n#extension GL_EXT_gpu_shader4 : enable\n  void main() { gl_FragColor = gl_FragCoord.xyxy; }\n",
         "#version 120\n#extension GL_EXT_gpu_shader4 : enable\n  ", "gl_FragColor = scene_frag_coord().xyxy"},
        {"numbers with letters and macros",
         "#define P gl_FragCoord.xy\nvoid main() { gl_FragColor = vec4(P * 1e5, 0x1Fu, gl_FragCoord.w); }",
         "#define P scene_frag_coord().xy\n", "P * 1e5, 0x1Fu, scene_frag_coord().w"},
        {"a text that never reads the position", "void main() { gl_FragColor = vec4(1.0); }", "", "vec4(1.0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sized = render::sized_scene_text(c.text.c_str(), ShaderDialect::DESKTOP);
        // Only the declarations read gl_FragCoord; the text's own lines keep
        // their numbers.
        EXPECT_EQ(occurrences(code_only(sized), "gl_FragCoord"), occurrences(code_only(c.text), "gl_FragCoordinate") +
                                                                     occurrences(code_only(c.text), "my_gl_FragCoord") + 2)
            << sized;
        EXPECT_EQ(sized.compare(0, c.declarations_before.size() + DECLARATIONS.size(),
                                c.declarations_before + DECLARATIONS),
                  0)
            << sized;
        EXPECT_NE(sized.find(c.kept_word), std::string::npos) << sized;
        // The declarations end without a line break and share a line with the code that follows,
        // so compiler messages keep the text's own line numbers.
        EXPECT_EQ(count_lines(sized), count_lines(c.text));
        EXPECT_EQ(undone(sized, DECLARATIONS), c.text);
    }
}

TEST(SizedSceneText, AConditionalFirstGetsTheDeclarationsOnALineOfTheirOwn) {
    // "#line n" numbers the next line n + 1 before version 3.30, n from 3.30
    // on and in ES; the text's line 2 (#ifdef) must stay line 2.
    struct Case {
        const char* first_line;
        ShaderDialect dialect;
        std::string expected_start;
    };
    // The line after the version opens a conditional. Declarations put inside it would vanish
    // whenever GL_ES is not defined, and a directive cannot follow other code on its line, so they
    // need a line of their own and a #line to repair the count.
    const std::string body = "#ifdef GL_ES\nprecision mediump float;\n#endif\nvoid main() { gl_FragColor = gl_FragCoord; }\n";
    const Case cases[] = {
        {"#version 120\n", ShaderDialect::DESKTOP, "#version 120\n" + DECLARATIONS + "\n#line 1\n#ifdef GL_ES\n"},
        {"#version 330 compatibility\n", ShaderDialect::DESKTOP,
         "#version 330 compatibility\n" + DECLARATIONS + "\n#line 2\n#ifdef GL_ES\n"},
        {"#version 120\n", ShaderDialect::ES_300,
         "#version 300 es\n" + ES_DECLARATIONS + ES_COLOUR + DECLARATIONS + "\n#line 2\n#ifdef GL_ES\n"},
        {"// no version\n", ShaderDialect::ES_300,
         "#version 300 es\n#line 1\n// no version\n" + ES_DECLARATIONS + ES_COLOUR + DECLARATIONS +
             "\n#line 2\n#ifdef GL_ES\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_line);
        const std::string text = c.first_line + body;
        const std::string sized = render::sized_scene_text(text.c_str(), c.dialect);
        EXPECT_EQ(sized.compare(0, c.expected_start.size(), c.expected_start), 0) << sized;
    }
}

// An existing version line is replaced where it stands, which adds no lines. Without one, a
// version line and a #line are put in front, hence 2 added lines. The output is declared only for
// a text that writes gl_FragColor; one with its own output keeps it.
TEST(SizedSceneText, TheEsDialectPutsItsVersionFirstAndWritesAnOutput) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected_start;
        int added_lines;
    };
    const Case cases[] = {
        {"the intro's scene: no version", render::scene_shader,
         "#version 300 es\n#line 1\n\n" + ES_DECLARATIONS + ES_COLOUR + DECLARATIONS + "uniform int mm;\n", 2},
        {"a version of its own, replaced in place", "#version 110\nvoid main() { gl_FragColor = gl_FragCoord; }\n",
         "#version 300 es\n" + ES_DECLARATIONS + ES_COLOUR + DECLARATIONS + "void main() { scene_colour = ", 0},
        {"no gl_FragColor, no output added", "#version 300 es\nout vec4 c;\nvoid main() { c = gl_FragCoord; }\n",
         "#version 300 es\n" + ES_DECLARATIONS + DECLARATIONS + "out vec4 c;\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sized = render::sized_scene_text(c.text.c_str(), ShaderDialect::ES_300);
        EXPECT_EQ(sized.compare(0, c.expected_start.size(), c.expected_start), 0) << sized;
        EXPECT_EQ(occurrences(code_only(sized), "gl_FragColor"), 0u);
        EXPECT_EQ(occurrences(code_only(sized), "gl_FragCoord"), 2u);  // in the declarations only
        EXPECT_EQ(count_lines(sized), count_lines(c.text) + c.added_lines);
    }
    // rfind with position 0 tests for a prefix. ES links a vertex and a fragment shader only if
    // both have the same version, so the triangle needs this line too.
    EXPECT_EQ(std::string(render::fullscreen_triangle_es).rfind("#version 300 es\n", 0), 0u);
}

TEST(Supersample, CodeValuesGoThroughLinearLightAndBack) {
    for (int code = 0; code < 256; ++code) {
        const std::uint16_t light = render::srgb_to_linear(static_cast<std::uint8_t>(code));
        for (const std::uint32_t count : {1u, 4u, 9u, 16u}) {
            // linear_to_srgb takes the sum of the samples and their number, not an average. The
            // largest sum here, 16 * 65535, fits easily in 32 bits.
            ASSERT_EQ(render::linear_to_srgb(light * count, count), code) << "code " << code << ", " << count << " samples";
        }
        if (code > 0) {
            // Strictly rising values mean that no two codes share a light level, without which the
            // way back could not be exact.
            EXPECT_GT(light, render::srgb_to_linear(static_cast<std::uint8_t>(code - 1)));
        }
    }
    EXPECT_EQ(render::srgb_to_linear(255), 65535);
    // Black beside white is half the light: 188, not the 128 of an average
    // of code values.
    EXPECT_EQ(render::linear_to_srgb(65535, 2), 188);
    EXPECT_EQ(render::linear_to_srgb(render::srgb_to_linear(100) + render::srgb_to_linear(102), 2), 101);
}

TEST(Supersample, AveragesEachPixelsSamplesInLinearLight) {
    // Two pixels, four samples each.
    const std::vector<std::vector<std::uint8_t>> samples = {
        {0, 10, 255, 255, 200, 200, 200, 255},
        {255, 10, 255, 255, 200, 200, 200, 255},
        {0, 10, 255, 0, 200, 200, 200, 255},
        {255, 10, 255, 0, 200, 200, 200, 255},
    };
    render::SampleSums sums;
    // Leftovers from the first round would raise the sums of the second, so the same result twice
    // shows that the start clears them.
    for (int frame = 0; frame < 2; ++frame) {  // the sums start afresh each frame
        render::sample_sums_start(sums, 2, 1);
        for (const auto& sample : samples) render::sample_sums_add(sums, sample.data());
        std::vector<std::uint8_t> average(8);
        render::sample_sums_average(sums, average.data());
        // Red has two samples at 0 and two at 255, half the light, which gives 188. Alpha has the
        // same mix in the first pixel but is averaged as plain numbers: 127.5 rounds to 128.
        // Channels with equal samples come back unchanged.
        EXPECT_EQ(average, (std::vector<std::uint8_t>{188, 10, 255, 128, 200, 200, 200, 255}));
    }
}

}  // namespace
