// The scene drawn at any size by the GL driver, off the screen: the same
// pixels as the intro's at 1920x1080, the whole composition scaled at other
// sizes, supersampling, presenting, the browser's text, the compiler's line
// numbers and the driver's size limits.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "render/gl_functions.h"
#include "render/headless_context.h"
#include "render/offscreen.h"
#include "render/render.h"
#include "render/scene_shader.h"
#include "render/scene_text.h"
#include "render/shader_program.h"
#include "render/sized_scene.h"
#include "tests/pictures.h"

namespace {

using test_pictures::box_average;
using test_pictures::crop;
using test_pictures::Image;

std::string size_name(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

void disable_shader_cache() {
    // The on-disk cache has crashed a later compile of a shader that had
    // failed before.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
}

struct LogKept {
    int count = 0;
    std::string log;
};

void keep_log(void* context, const char* log) {
    LogKept& kept = *static_cast<LogKept*>(context);
    ++kept.count;
    kept.log = log;
}

void show_nothing_expected(const char* text, const char*) {
    ADD_FAILURE() << "shown: " << text;
}

double mean_absolute_difference(const Image& a, const Image& b) {
    double total = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        if (i % 4 == 3) continue;
        total += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
        ++count;
    }
    return total / double(count);
}

int differing_pixels(const Image& a, const Image& b) {
    int differing = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        differing += !std::equal(&a.rgba[i], &a.rgba[i] + 4, &b.rgba[i]);
    }
    return differing;
}

// The mean colour of each 30 x 30 block of the 1920x1080 composition, taken
// from the target pixels whose centres `view` puts in it: pictures of any
// size compared on the composition's own grid.
constexpr int BLOCK = 30;
constexpr int BLOCKS_X = 1920 / BLOCK;
constexpr int BLOCKS_Y = 1080 / BLOCK;

std::vector<double> block_means(const Image& image, const render::SceneView& view) {
    std::vector<double> sums(BLOCKS_X * BLOCKS_Y * 3, 0.0);
    std::vector<int> counts(BLOCKS_X * BLOCKS_Y, 0);
    for (int row = 0; row < image.height; ++row) {
        const double window_y = image.height - row - 0.5;  // GL counts from the bottom
        const double y = window_y * view.scale + view.offset_y;
        if (y < 0 || y >= 1080) continue;
        const int block_row = int((1080 - y) / BLOCK);
        for (int x = 0; x < image.width; ++x) {
            const double cx = (x + 0.5) * view.scale + view.offset_x;
            if (cx < 0 || cx >= 1920) continue;
            const int block = std::min(block_row, BLOCKS_Y - 1) * BLOCKS_X + int(cx / BLOCK);
            for (int c = 0; c < 3; ++c) sums[std::size_t(block) * 3 + std::size_t(c)] += image.at(x, row)[c];
            ++counts[std::size_t(block)];
        }
    }
    for (std::size_t i = 0; i < sums.size(); ++i) sums[i] /= std::max(counts[i / 3], 1);
    return sums;
}

struct Likeness {
    double correlation = 0;
    double mean_difference = 0;  // in code values, 0 to 255
};

Likeness likeness(const std::vector<double>& a, const std::vector<double>& b) {
    const double n = double(a.size());
    double mean_a = 0, mean_b = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        mean_a += a[i] / n;
        mean_b += b[i] / n;
    }
    double cov = 0, var_a = 0, var_b = 0, difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        cov += (a[i] - mean_a) * (b[i] - mean_b);
        var_a += (a[i] - mean_a) * (a[i] - mean_a);
        var_b += (b[i] - mean_b) * (b[i] - mean_b);
        difference += std::fabs(a[i] - b[i]) / n;
    }
    return {cov / std::sqrt(var_a * var_b), difference};
}

// Same composition: the block means follow each other closely. A picture of
// the wrong part of the composition (a corner) falls well short of both.
constexpr double LIKE_CORRELATION = 0.95;
constexpr double LIKE_DIFFERENCE = 6.0;

// A context of its own, before the suite's: one may be open at a time.
TEST(HeadlessContext, OpensAt3840x2160) {
    disable_shader_cache();
    render::HeadlessContext context;
    std::string error;
    ASSERT_TRUE(render::headless_open(context, 3840, 2160, error)) << error;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 3840);
    EXPECT_EQ(viewport[3], 2160);
    render::headless_close(context);
}

class SizedSceneOnTheDriver : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        disable_shader_cache();
        std::string error;
        ASSERT_TRUE(render::headless_open(context, 1920, 1080, error)) << error;
        ASSERT_EQ(render::intro_init(render::headless_resolve, show_nothing_expected), 1);
        const render::GlCapabilities capabilities = render::current_gl_capabilities(render::headless_resolve);
        const char* missing = nullptr;
        ASSERT_EQ(render::load_sized_drawing(render::headless_resolve, capabilities, &missing), 1) << missing;
        LogKept kept;
        ASSERT_TRUE(render::sized_scene_build(scene, render::scene_shader, {keep_log, &kept})) << kept.log;
        EXPECT_EQ(kept.count, 0);
    }

    static void TearDownTestSuite() {
        frames.clear();
        render::headless_close(context);
    }

    // The scene at a size, drawn once for the whole suite.
    static const Image& sized(int width, int height, int mm, int supersample = 1) {
        const auto key = std::make_tuple(width, height, mm, supersample);
        const auto found = frames.find(key);
        if (found != frames.end()) return found->second;
        Image& image = frames[key];
        render::OffscreenTarget target;
        std::string error;
        if (!render::offscreen_create(target, width, height, error)) {
            ADD_FAILURE() << error;
            return image;
        }
        image = {width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
        render::draw_scene_rgba(scene, target, mm, supersample, sums, image.rgba.data());
        render::offscreen_destroy(target);
        return image;
    }

    // The intro's own program on the context's own 1920x1080 surface, as
    // the intro draws its window.
    static Image intro_frame(int mm) {
        render::offscreen_unbind(1920, 1080);
        render::draw_frame(mm);
        return {1920, 1080, render::headless_read_rgba(context)};
    }

    static void expect_whole_composition(const Image& image, int mm) {
        const Likeness like = likeness(block_means(image, render::scene_view(image.width, image.height)),
                                       block_means(sized(1920, 1080, mm), render::SceneView{}));
        EXPECT_GE(like.correlation, LIKE_CORRELATION);
        EXPECT_LE(like.mean_difference, LIKE_DIFFERENCE);
    }

    // Times with large shapes, fine structure and black misses.
    static inline const int TIMES[] = {5000, 60000};
    static inline render::HeadlessContext context;
    static inline render::SizedScene scene;
    static inline render::SampleSums sums;
    static inline std::map<std::tuple<int, int, int, int>, Image> frames;
};

TEST_F(SizedSceneOnTheDriver, AtTheIntrosSizeEveryPixelIsTheIntros) {
    for (const int mm : {0, 5000, 60000, 120000}) {
        SCOPED_TRACE(std::to_string(mm) + " ms");
        const Image intro = intro_frame(mm);
        const Image& sized_frame = sized(1920, 1080, mm);
        ASSERT_EQ(sized_frame.rgba.size(), intro.rgba.size());
        EXPECT_EQ(differing_pixels(sized_frame, intro), 0);
    }
}

TEST_F(SizedSceneOnTheDriver, EverySixteenByNineSizeShowsTheWholeComposition) {
    for (const int mm : TIMES) {
        for (const auto& [width, height] : {std::pair{480, 270}, std::pair{3840, 2160}}) {
            SCOPED_TRACE(size_name(width, height) + " at " + std::to_string(mm) + " ms");
            expect_whole_composition(sized(width, height, mm), mm);
        }
        // The 3840x2160 frame made small is the 1920x1080 one made small.
        const Image from_large = box_average(sized(3840, 2160, mm), 8);
        const Image from_full = box_average(sized(1920, 1080, mm), 4);
        EXPECT_LE(mean_absolute_difference(from_large, from_full), 3.0);

        // What a smaller window of the intro shows, its bottom-left corner,
        // is not the composition.
        SCOPED_TRACE("the corner of the 1920x1080 frame, at " + std::to_string(mm) + " ms");
        const Image corner = crop(sized(1920, 1080, mm), 0, 1080 - 270, 480, 270);
        const Likeness like = likeness(block_means(corner, render::scene_view(480, 270)),
                                       block_means(sized(1920, 1080, mm), render::SceneView{}));
        EXPECT_TRUE(like.correlation < LIKE_CORRELATION && like.mean_difference > LIKE_DIFFERENCE)
            << "correlation " << like.correlation << ", mean difference " << like.mean_difference;
    }
}

TEST_F(SizedSceneOnTheDriver, AnotherAspectFitsTheCompositionCentredAndWidensTheView) {
    const int mm = 5000;  // the scene fills the margins with shading then
    // Wider: the middle 1920 columns are the intro's frame; the scene goes on
    // at both sides.
    const Image& wide = sized(2560, 1080, mm);
    EXPECT_EQ(differing_pixels(crop(wide, 320, 0, 1920, 1080), sized(1920, 1080, mm)), 0);
    // Squarer: the composition is the middle band, scaled; the scene goes on
    // above and below it.
    const Image& square = sized(1000, 1000, mm);
    expect_whole_composition(square, mm);
    for (const Image* image : {&wide, &square}) {
        SCOPED_TRACE(size_name(image->width, image->height));
        // No bars: the margins beyond the composition are drawn, and the
        // mirror axis is the target's centre.
        const Image margin = image == &wide ? crop(*image, 0, 0, 320, 1080) : crop(*image, 0, 0, 1000, 218);
        std::vector<int> colours;
        for (std::size_t i = 0; i < margin.rgba.size(); i += 4) colours.push_back(margin.rgba[i] << 16 | margin.rgba[i + 1] << 8 | margin.rgba[i + 2]);
        std::sort(colours.begin(), colours.end());
        EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 100);
        int pairs = 0;
        int differing = 0;
        for (int row = 0; row < image->height; ++row) {
            for (int x = 0; x < image->width / 2; ++x) {
                ++pairs;
                differing += !std::equal(image->at(x, row), image->at(x, row) + 4, image->at(image->width - 1 - x, row));
            }
        }
        EXPECT_LE(differing * 100, pairs) << differing << " of " << pairs << " mirrored pairs differ";
    }
}

TEST_F(SizedSceneOnTheDriver, SupersamplingAveragesTheSamplesOfALargerFrame) {
    for (const int mm : TIMES) {
        SCOPED_TRACE(std::to_string(mm) + " ms");
        // 4 x 4 samples of a 480x270 pixel are the 16 pixels of 1920x1080
        // that it covers.
        const Image reference = box_average(sized(1920, 1080, mm), 4);
        EXPECT_EQ(differing_pixels(sized(480, 270, mm, 4), reference), 0);
        // Fewer samples come closer to it than one.
        const double plain = mean_absolute_difference(sized(480, 270, mm), reference);
        const double twice = mean_absolute_difference(sized(480, 270, mm, 2), reference);
        EXPECT_LT(twice, plain * 0.8) << "plain " << plain << ", supersampled x2 " << twice;
    }
}

TEST_F(SizedSceneOnTheDriver, PresentingScalesTheTargetOntoTheWholeWindow) {
    const int mm = 5000;
    const Image& half = sized(960, 540, mm);
    render::OffscreenTarget target;
    std::string error;
    ASSERT_TRUE(render::offscreen_create(target, 960, 540, error)) << error;
    render::offscreen_bind(target);
    render::sized_scene_draw(scene, render::scene_view(960, 540), mm);
    render::offscreen_present(target, 1920, 1080);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 1920, 1080}));
    const Image shown{1920, 1080, render::headless_read_rgba(context)};
    render::offscreen_destroy(target);
    // Scaled up twice with linear filtering: its 2 x 2 blocks average back
    // to about the target's pixels.
    EXPECT_LE(mean_absolute_difference(box_average(shown, 2), half), 4.0);
    expect_whole_composition(shown, mm);
}

// Compiles a shader of `type` from the table's entries; returns its log, or
// "" when it compiled.
std::string compile_log(GLenum type, const char* source, GLuint* shader) {
    using namespace render;
    *shader = reinterpret_cast<PFNGLCREATESHADERPROC>(gl_functions[SLOT_CREATE_SHADER])(type);
    reinterpret_cast<PFNGLSHADERSOURCEPROC>(gl_functions[SLOT_SHADER_SOURCE])(*shader, 1, &source, nullptr);
    reinterpret_cast<PFNGLCOMPILESHADERPROC>(gl_functions[SLOT_COMPILE_SHADER])(*shader);
    GLint status = 0;
    reinterpret_cast<PFNGLGETOBJECTPARAMETERIVARBPROC>(gl_functions[SLOT_GET_OBJECT_PARAMETER_IV_ARB])(
        *shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    if (status) return "";
    char log[4096] = {};
    reinterpret_cast<PFNGLGETINFOLOGARBPROC>(gl_functions[SLOT_GET_INFO_LOG_ARB])(*shader, sizeof log, nullptr, log);
    return log[0] ? log : "(failed without a log)";
}

TEST_F(SizedSceneOnTheDriver, TheEsTextDrawsTheSamePicture) {
    // The driver compiles GLSL ES 3.00 too: the text for the browser, with
    // its triangle, drawn here as the browser would.
    using namespace render;
    const std::string fragment_text = sized_scene_text(scene_shader, ShaderDialect::ES_300);
    GLuint vertex = 0;
    GLuint fragment = 0;
    ASSERT_EQ(compile_log(GL_VERTEX_SHADER, fullscreen_triangle_es, &vertex), "");
    ASSERT_EQ(compile_log(GL_FRAGMENT_SHADER, fragment_text.c_str(), &fragment), "") << fragment_text;
    const GLuint program = reinterpret_cast<PFNGLCREATEPROGRAMPROC>(gl_functions[SLOT_CREATE_PROGRAM])();
    const auto attach = reinterpret_cast<PFNGLATTACHSHADERPROC>(gl_functions[SLOT_ATTACH_SHADER]);
    attach(program, vertex);
    attach(program, fragment);
    reinterpret_cast<PFNGLLINKPROGRAMPROC>(gl_functions[SLOT_LINK_PROGRAM])(program);
    GLint linked = 0;
    reinterpret_cast<PFNGLGETOBJECTPARAMETERIVARBPROC>(gl_functions[SLOT_GET_OBJECT_PARAMETER_IV_ARB])(
        program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    ASSERT_TRUE(linked);

    OffscreenTarget target;
    std::string error;
    ASSERT_TRUE(offscreen_create(target, 480, 270, error)) << error;
    const auto location_of = reinterpret_cast<PFNGLGETUNIFORMLOCATIONPROC>(gl_functions[SLOT_GET_UNIFORM_LOCATION]);
    for (const int mm : TIMES) {
        SCOPED_TRACE(std::to_string(mm) + " ms");
        offscreen_bind(target);
        reinterpret_cast<PFNGLUSEPROGRAMPROC>(gl_functions[SLOT_USE_PROGRAM])(program);
        float view[4];
        scene_view_uniform(scene_view(480, 270), view);
        reinterpret_cast<PFNGLUNIFORM4FVPROC>(gl_functions[SLOT_UNIFORM_4FV])(location_of(program, SCENE_VIEW_UNIFORM), 1, view);
        reinterpret_cast<PFNGLUNIFORM1IPROC>(gl_functions[SLOT_UNIFORM_1I])(location_of(program, "mm"), mm);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        Image drawn{480, 270, std::vector<std::uint8_t>(480 * 270 * 4)};
        offscreen_read_rgba(target, drawn.rgba.data());
        // Precision qualifiers change nothing here; another compiler may
        // round a little differently.
        EXPECT_LE(differing_pixels(drawn, sized(480, 270, mm)), 480 * 270 / 100);
        EXPECT_LE(mean_absolute_difference(drawn, sized(480, 270, mm)), 1.0);
    }
    offscreen_destroy(target);
}

TEST_F(SizedSceneOnTheDriver, TheCompilersLogCarriesTheTextsOwnLineNumbers) {
    using render::ShaderDialect;
    struct Case {
        const char* what;
        const char* text;
        int error_line;
    };
    const Case cases[] = {
        {"no version", "uniform int mm;\n\nvoid main()\n{ gl_FragColor = gl_FragCoord * brightness; }\n", 4},
        {"a conditional first",
         "#ifdef GL_ES\nprecision mediump float;\n#endif\nvoid main()\n{\n  gl_FragColor = gl_FragCoord * brightness;\n}\n",
         6},
        {"version 1.20, then a conditional",
         "#version 120\n#ifdef GL_ES\nprecision mediump float;\n#endif\nvoid main()\n{\n  gl_FragColor = "
         "gl_FragCoord * brightness;\n}\n",
         7},
        {"version 3.30, then a conditional",
         "#version 330 compatibility\n#ifdef GL_ES\nprecision mediump float;\n#endif\nvoid main()\n{\n  "
         "gl_FragColor = gl_FragCoord * brightness;\n}\n",
         7},
    };
    for (const Case& c : cases) {
        const std::string expected = "0:" + std::to_string(c.error_line) + "(";
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("desktop, through the builder");
            render::SizedScene failed;
            LogKept kept;
            EXPECT_FALSE(render::sized_scene_build(failed, c.text, {keep_log, &kept}));
            EXPECT_EQ(kept.count, 1);
            EXPECT_NE(kept.log.find(expected), std::string::npos) << kept.log;
            EXPECT_NE(kept.log.find("brightness"), std::string::npos) << kept.log;
        }
        {
            SCOPED_TRACE("desktop, the text of a file");
            render::SizedScene failed;
            std::string log;
            EXPECT_FALSE(render::sized_scene_build_text(failed, c.text, "scene.glsl", log));
            EXPECT_NE(log.find("scene.glsl:" + std::to_string(c.error_line) + ":"), std::string::npos) << log;
            EXPECT_NE(log.find("brightness"), std::string::npos) << log;
        }
        {
            SCOPED_TRACE("ES 3.00");
            GLuint shader = 0;
            const std::string sized = render::sized_scene_text(c.text, ShaderDialect::ES_300);
            const std::string log = compile_log(GL_FRAGMENT_SHADER, sized.c_str(), &shader);
            EXPECT_NE(log.find(expected), std::string::npos) << log << sized;
            EXPECT_NE(log.find("brightness"), std::string::npos) << log;
        }
    }
}

TEST_F(SizedSceneOnTheDriver, SizesBeyondTheDriversLimitsAreRefusedWithTheLimitNamed) {
    const render::GlSizeLimits limits = render::current_gl_size_limits();
    ASSERT_GE(limits.max_texture_size, 3840);
    EXPECT_GE(limits.max_viewport_width, 3840);
    EXPECT_GE(limits.max_viewport_height, 2160);
    EXPECT_GT(limits.max_renderbuffer_size, 0);
    const std::string max = std::to_string(limits.max_texture_size);
    struct Case {
        int width;
        int height;
        std::string message_mentions;
    };
    const Case cases[] = {
        {limits.max_texture_size + 1, 100, "GL_MAX_TEXTURE_SIZE is " + max},
        {100, limits.max_texture_size + 1, "at most " + max + "x" + max},
        {0, 100, "0x100"},
        {100, -1, "100x-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(size_name(c.width, c.height));
        std::string error;
        EXPECT_FALSE(render::fits_size_limits(limits, c.width, c.height, error));
        EXPECT_NE(error.find(c.message_mentions), std::string::npos) << error;
        render::OffscreenTarget target;
        std::string create_error;
        EXPECT_FALSE(render::offscreen_create(target, c.width, c.height, create_error));
        EXPECT_EQ(create_error, error);
        EXPECT_EQ(target.framebuffer, 0u);
        EXPECT_EQ(target.texture, 0u);
    }
    // A viewport limit below the texture's is named as such.
    render::GlSizeLimits narrow = limits;
    narrow.max_viewport_width = 4000;
    std::string error;
    EXPECT_FALSE(render::fits_size_limits(narrow, 4096, 100, error));
    EXPECT_NE(error.find("GL_MAX_VIEWPORT_DIMS"), std::string::npos) << error;
    EXPECT_TRUE(render::fits_size_limits(limits, 3840, 2160, error));
}

}  // namespace
