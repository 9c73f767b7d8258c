// The scene drawn by the GL driver into an invisible surface, through the
// same start-up and frame call the intro uses.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "render/gl_functions.h"
#include "render/headless_context.h"
#include "render/render.h"
#include "render/scene_shader.h"
#include "render/shader_program.h"
#include "scene_model.h"

namespace {

struct Frame {
    int width = 0;
    int height = 0;
    int mm = 0;
    std::vector<std::uint8_t> rgba;  // top row first

    // Pixel (x, y) in window coordinates: y counts from the bottom row.
    const std::uint8_t* at(int x, int y) const {
        // The stored rows run from the top, so y = 0 of a 1080-row frame is stored row 1079. The
        // index counts pixels, and the factor 4 turns it into bytes.
        return &rgba[(std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 4];
    }
};

// A global because the message callback is a plain function with no argument to carry state.
// Whoever inspects it clears it first.
std::vector<std::pair<std::string, std::string>> shown;

void capture_message(const char* text, const char* caption) {
    shown.emplace_back(text, caption);
}

void disable_shader_cache() {
    // The on-disk cache has crashed a later compile of a shader that had
    // failed before.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
}

// Opens a context, draws one frame for each time in the order given, and closes the context again;
// the frames own their bytes and outlive it. If no context can be opened the result is empty, and
// the tests that look up a frame by its time then stop at their check for pixels.
std::vector<Frame> draw_scene(int width, int height, const std::vector<int>& times) {
    render::HeadlessContext context;
    std::string error;
    if (!render::headless_open(context, width, height, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    GLint alpha_bits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alpha_bits);
    EXPECT_GE(alpha_bits, 8) << "without stored alpha, opacity could not be seen";
    shown.clear();
    const int started = render::intro_init(render::headless_resolve, capture_message);
    EXPECT_EQ(started, 1) << "missing " << render::missing_gl_function();
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(shown.empty()) << shown.front().first;
    std::vector<Frame> frames;
    for (const int mm : times) {
        render::draw_frame(mm);
        frames.push_back({width, height, mm, render::headless_read_rgba(context)});
    }
    render::headless_close(context);
    return frames;
}

// The frames are drawn once for the whole suite and only read afterwards, so the tests may run in
// any order and share them.
class Scene : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        disable_shader_cache();
        full = draw_scene(1920, 1080, FULL_TIMES);
        corner = draw_scene(1280, 720, CORNER_TIMES);
    }

    // An unknown time gives an empty frame instead of a failure, so callers check rgba before they
    // index into it. The fallback is static because a reference to it is returned.
    static const Frame& full_at(int mm) {
        for (const Frame& frame : full) {
            if (frame.mm == mm) return frame;
        }
        static const Frame none;
        return none;
    }

    // The pointers stay valid because neither vector changes after the suite's set-up.
    static std::vector<const Frame*> all_frames() {
        std::vector<const Frame*> frames;
        for (const Frame& frame : full) frames.push_back(&frame);
        for (const Frame& frame : corner) frames.push_back(&frame);
        return frames;
    }

    // Early times, where the picture barely depends on rounding, and later
    // ones with misses, thin structures, a widened view and a brighter
    // ambient term.
    static inline const std::vector<int> FULL_TIMES = {0, 1000, 2500, 5000, 20000, 60000};
    // Times listed here must also be in FULL_TIMES, since the corner test looks up the large frame
    // of the same time.
    static inline const std::vector<int> CORNER_TIMES = {5000, 60000};
    static inline std::vector<Frame> full;
    static inline std::vector<Frame> corner;
};

// In the CPU model a ray that hits nothing is black, but at time 0 the march stops on its first
// step, so no ray can miss. A black pixel here would mean a miss or light terms too weak to lift
// the negative ambient.
TEST_F(Scene, NoPixelIsBlackAtTheStart) {
    const Frame& frame = full_at(0);
    ASSERT_FALSE(frame.rgba.empty());
    int black = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t* p = frame.at(x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) ++black;
        }
    }
    EXPECT_EQ(black, 0);
}

TEST_F(Scene, EveryPixelIsOpaque) {
    for (const Frame* frame : all_frames()) {
        SCOPED_TRACE(std::to_string(frame->width) + "x" + std::to_string(frame->height) + " at " +
                     std::to_string(frame->mm) + " ms");
        int translucent = 0;
        // Alpha is the fourth byte of a pixel, hence the start at 3 and the step of 4; a
        // comparison that holds adds 1.
        for (std::size_t i = 3; i < frame->rgba.size(); i += 4) translucent += frame->rgba[i] != 255;
        EXPECT_EQ(translucent, 0);
    }
}

TEST_F(Scene, LeftHalfMirrorsTheRightHalfAboutColumn960) {
    // Pixel centres c + 0.5 and 1919.5 - c lie at equal distances from 960.
    // 1.0 - u.x is rounded, so a mirrored ray can differ in its last bit,
    // which changes a chaotic pixel here and there: up to 0.25% of pairs
    // were seen to differ, and a mirror one column off breaks over 5%.
    for (const Frame* frame : all_frames()) {
        SCOPED_TRACE(std::to_string(frame->width) + "x" + std::to_string(frame->height) + " at " +
                     std::to_string(frame->mm) + " ms");
        int pairs = 0;
        int differing = 0;
        for (int y = 0; y < frame->height; ++y) {
            for (int c = 0; c < 960; ++c) {
                const int mirror = 1919 - c;
                // In the 1280 wide frame columns 640 to 959 have their mirror inside the window,
                // 320 pairs a row; the full frame has 960.
                if (mirror >= frame->width) continue;
                ++pairs;
                differing += !std::equal(frame->at(c, y), frame->at(c, y) + 4, frame->at(mirror, y));
            }
        }
        ASSERT_GT(pairs, 0);
        // At most one pair in 200, or 0.5%, may differ: 5184 of the 1,036,800 pairs in a full
        // frame. That is twice what was seen and a tenth of what a shifted mirror gives.
        EXPECT_LE(differing * 200, pairs) << differing << " of " << pairs << " mirrored pairs differ";
    }
}

// at() counts rows from the bottom, so equal coordinates mean the same window position in both
// frames. The inputs to the shader are then the same too, which is why not one differing pixel is
// allowed here, unlike in the mirror test.
TEST_F(Scene, ASmallerWindowShowsTheLowerLeftCornerUnscaled) {
    for (const Frame& small : corner) {
        SCOPED_TRACE(std::to_string(small.mm) + " ms");
        const Frame& large = full_at(small.mm);
        ASSERT_FALSE(large.rgba.empty());
        int differing = 0;
        for (int y = 0; y < small.height; ++y) {
            for (int x = 0; x < small.width; ++x) {
                differing += !std::equal(small.at(x, y), small.at(x, y) + 4, large.at(x, y));
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

struct Rgba8 {
    int channel[4];
};

// The model's colours are unclamped, so they are cut to 0..1 before rounding, as a framebuffer
// with 8 bits a channel does: -0.7 becomes 0, 0.5 becomes 128 and 1.6 becomes 255.
Rgba8 to_bytes(const scene_model::Colour& colour) {
    const auto byte = [](float value) { return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    return {{byte(colour.r), byte(colour.g), byte(colour.b), byte(colour.a)}};
}

bool close_to(const Rgba8& a, const Rgba8& b, int tolerance) {
    for (int channel = 0; channel < 4; ++channel) {
        if (std::abs(a.channel[channel] - b.channel[channel]) > tolerance) return false;
    }
    return true;
}

// Where the march is chaotic or a highlight overflows, a nudge far below the
// two evaluations' rounding differences already changes the colour; such
// pixels say nothing about whether the formulas agree.
bool stable_at(float x, float y, int mm, const scene_model::Colour& colour) {
    constexpr float NUDGE = 1e-3f;  // of a pixel
    // The allowance is one code value plus 1% of the larger colour, so it grows for bright values:
    // about 0.009 at 0.5 and 0.024 at 2. Two equal infinities also fail, because their difference
    // is NaN.
    const auto near = [](float a, float b) {
        return std::fabs(a - b) <= 1.0f / 255.0f + 0.01f * std::max(std::fabs(a), std::fabs(b));  // false for NaN
    };
    const float nudges[4][2] = {{NUDGE, 0.0f}, {-NUDGE, 0.0f}, {0.0f, NUDGE}, {0.0f, -NUDGE}};
    for (const auto& nudge : nudges) {
        // One unstable neighbour is enough to drop the sample. Alpha is not looked at, as the
        // model sets it to 1 throughout.
        const scene_model::Pixel nudged = scene_model::evaluate(x + nudge[0], y + nudge[1], mm);
        if (nudged.fragile || !near(nudged.colour.r, colour.r) || !near(nudged.colour.g, colour.g) ||
            !near(nudged.colour.b, colour.b))
            return false;
    }
    return true;
}

// Samples a grid of 47 columns by 30 rows, 1410 pixels for each time, instead of the whole
// picture, because one sample can take five evaluations of the model. Fragile and unstable samples
// are left out, and the rest must match in all four channels.
TEST_F(Scene, AgreesWithTheFormulasEvaluatedOnTheCpu) {
    constexpr int TOLERANCE = 2;  // in 1/255, for the driver's own cos, tan and pow
    for (const int mm : {0, 1000, 2500, 5000, 20000, 60000}) {
        SCOPED_TRACE(std::to_string(mm) + " ms");
        const Frame& frame = full_at(mm);
        ASSERT_FALSE(frame.rgba.empty());
        int compared = 0;
        int sampled = 0;
        for (int y = 3; y < frame.height; y += 37) {
            for (int x = 5; x < frame.width; x += 41) {
                ++sampled;
                // The model takes window positions, and a pixel's centre lies half a unit past its
                // column and row.
                const float centre_x = static_cast<float>(x) + 0.5f;
                const float centre_y = static_cast<float>(y) + 0.5f;
                const scene_model::Pixel model = scene_model::evaluate(centre_x, centre_y, mm);
                const Rgba8 expected = to_bytes(model.colour);
                if (model.fragile || !stable_at(centre_x, centre_y, mm, model.colour)) continue;
                ++compared;
                const std::uint8_t* got = frame.at(x, y);
                const Rgba8 drawn = {{got[0], got[1], got[2], got[3]}};
                EXPECT_TRUE(close_to(drawn, expected, TOLERANCE))
                    << "pixel (" << x << ", " << y << "): drawn " << drawn.channel[0] << " " << drawn.channel[1] << " "
                    << drawn.channel[2] << " " << drawn.channel[3] << ", expected " << expected.channel[0] << " "
                    << expected.channel[1] << " " << expected.channel[2] << " " << expected.channel[3];
            }
        }
        // Most pixels are stable even late; the comparison must not become
        // empty.
        EXPECT_GE(compared * 2, sampled) << compared << " of " << sampled << " samples compared";
    }
}

// The program builder with the real compiler and linker.
TEST(ShaderProgramOnTheDriver, ShowsCompileAndLinkLogsOnlyOnFailure) {
    // Has to come before the context is opened, so that the driver finds the setting when it
    // starts.
    disable_shader_cache();
    render::HeadlessContext context;
    std::string error;
    ASSERT_TRUE(render::headless_open(context, 16, 16, error)) << error;
    const render::GlCapabilities capabilities = render::current_gl_capabilities(render::headless_resolve);
    EXPECT_GE(capabilities.major_version, 2);
    EXPECT_TRUE(capabilities.arb_shader_objects);
    // The entry points must be loaded before build_shader_program can call them; going on without
    // them would be pointless, hence the ASSERT.
    ASSERT_EQ(render::load_gl_functions(render::headless_resolve, capabilities), 1);

    struct Case {
        const char* what;
        const char* source;
        bool shows;
        const char* log_mentions;
    };
    // The failures cover both stages: the first two do not compile, while the missing function and
    // the missing main may get through the compiler and be caught by the linker. The warning case
    // makes sure that a log alone, without a failure, shows nothing.
    const Case cases[] = {
        {"the scene", render::scene_shader, false, ""},
        {"a syntax error", "void main() { gl_FragColor = vec4(1.0) }\n", true, "error"},
        {"an undeclared name", "void main() { gl_FragColor = vec4(brightness); }\n", true, "brightness"},
        {"a function declared but never defined (links badly)",
         "vec4 colour_of_the_day();\nvoid main() { gl_FragColor = colour_of_the_day(); }\n", true,
         "colour_of_the_day"},
        {"no main (links badly)", "vec4 unused() { return vec4(1.0); }\n", true, "main"},
        {"only a warning", "#extension GL_ARB_no_such_thing : warn\nvoid main() { gl_FragColor = vec4(1.0); }\n",
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        std::uint32_t program = 0;
        // shader_log_in_box is given the address of this variable, so it has to live until the
        // build has returned.
        const render::ShowMessage show = capture_message;
        render::build_shader_program(&program, c.source, render::shader_log_in_box(&show));
        // A program name is expected even when the build fails; the failure is told by the message
        // alone.
        EXPECT_NE(program, 0u);
        if (!c.shows) {
            EXPECT_TRUE(shown.empty()) << shown.front().first;
            continue;
        }
        // Exactly one message, even if a compile error makes the link fail as well. Stopping here
        // also protects the indexing below.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].first.find(c.log_mentions), std::string::npos) << shown[0].first;
        EXPECT_EQ(shown[0].second, "");
    }
    render::headless_close(context);
}

}  // namespace
