// intro-capture frame, run as a separate process the way a user runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/headless_context.h"
#include "render/render.h"
#include "tests/capture/capture_process.h"
#include "tests/capture/scene_pictures.h"

namespace {

using namespace capture_test;

class CaptureFrame : public ScratchTest {
protected:
    CaptureFrame() : ScratchTest("capture-frame-test") {}
    void SetUp() override {
        ScratchTest::SetUp();
        // Without a root from the base set-up there is nowhere to make the folder, and the path
        // stays empty.
        if (!root.empty()) folder = fresh_folder("work");
    }

    // Puts the command word frame before the arguments, so the tables below list only what follows
    // it. The environment entries are handed on as NAME=value strings. No working folder is set
    // here, so the tests name their files by paths under folder.
    Finished run(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) const {
        std::vector<std::string> words{"frame"};
        words.insert(words.end(), args.begin(), args.end());
        Launch launch;
        launch.environment = environment;
        return run_capture(words, logs, launch);
    }

    fs::path folder;
};

TEST_F(CaptureFrame, RejectsBadInputWithAClearMessageAndWritesNothing) {
    // The rows share this one target. That works because each run has to leave the folder empty,
    // so no row can inherit a file from the one before.
    const std::string out = (folder / "scene.png").string();
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    };
    // Some values sit just past a limit: 2147483648 is one more than a signed 32-bit integer
    // holds, and the supersampling values 0 and 5 lie on either side of the range 1 to 4. The size
    // rows cover a missing height, a zero width, a minus sign and a third number.
    const Case cases[] = {
        {{}, 2, "missing the time MM and the output file OUT.png"},
        {{"1000"}, 2, "missing the output file OUT.png"},
        {{"1000", out, "extra"}, 2, "too many arguments"},
        {{"soon", out}, 2, "the time must be a whole number of milliseconds"},
        {{"1.5", out}, 2, "the time must be a whole number of milliseconds"},
        {{"2147483648", out}, 2, "the time must be a whole number of milliseconds"},
        {{"", out}, 2, "the time must be a whole number of milliseconds"},
        {{"1000", ""}, 2, "an empty name is not a file name"},
        {{"1000", out, "--size"}, 2, "--size needs a value"},
        {{"1000", out, "--size", "1920"}, 2, "the size must be WIDTHxHEIGHT"},
        {{"1000", out, "--size", "0x1080"}, 2, "the size must be WIDTHxHEIGHT"},
        {{"1000", out, "--size", "1920x8193"}, 2, "the size must be WIDTHxHEIGHT"},
        {{"1000", out, "--size=-4x4"}, 2, "the size must be WIDTHxHEIGHT"},
        {{"1000", out, "--size", "1920x1080x3"}, 2, "the size must be WIDTHxHEIGHT"},
        {{"1000", out, "--supersample", "0"}, 2, "the supersampling must be a whole number from 1 to 4, not '0'"},
        {{"1000", out, "--supersample", "5"}, 2, "the supersampling must be a whole number from 1 to 4, not '5'"},
        {{"1000", out, "--supersample", "1.5"}, 2, "the supersampling must be a whole number"},
        {{"1000", out, "--supersample="}, 2, "the supersampling must be a whole number"},
        {{"1000", out, "--fast"}, 2, "unknown option '--fast'"},
        {{"1000", "-scene.png"}, 2, "unknown option '-scene.png' (a file of that name is written './-scene.png')"},
        {{"1000", "-5"}, 2, "'-5' reads as an option, not a file name; write './-5'"},
        {{"1000", (folder / "no-such-folder" / "scene.png").string()}, 1, "does not exist"},
        {{"1000", folder.string()}, 1, "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Finished result = run(c.args);
        EXPECT_EQ(result.status, c.exit_code);
        // The rows give only the telling part of the message, so it may stand anywhere in the
        // error text.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        if (c.exit_code == 2) {
            // Only a misread command line brings the usage text. The last two rows are well formed
            // and fail on the file system, with code 1.
            EXPECT_NE(result.err.find("usage: intro-capture frame"), std::string::npos) << result.err;
        }
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(sorted_names_under(folder), std::vector<std::string>{});
    }
}

TEST_F(CaptureFrame, RefusesAFolderItCannotWriteIn) {
    // Permissions do not hold back the superuser; a kernel folder does.
    fs::path locked = folder / "locked";
    if (geteuid() == 0) {
        locked = "/sys";
    } else {
        fs::create_directory(locked);
        // Read and execute let the owner list and enter the folder, while the absent write
        // permission forbids creating a name in it, be it the picture or a temporary file.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const Finished result = run({"1000", (locked / "scene.png").string()});
    EXPECT_EQ(result.status, 1);
    // The refusal must name the folder as the trouble, which tells it apart from a missing folder
    // or a failure to draw.
    EXPECT_NE(result.err.find("cannot write in the folder"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(locked / "scene.png"));
}

TEST_F(CaptureFrame, SaysSoWhenThereIsNoOpenGl) {
    // With no EGL vendor library to load, no GL context can be had.
    const Finished result =
        run({"1000", (folder / "scene.png").string()}, {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot draw without OpenGL"), std::string::npos) << result.err;
    // The failure to get a context must not leave an empty picture or a temporary file behind.
    EXPECT_EQ(sorted_names_under(folder), std::vector<std::string>{});
}

TEST_F(CaptureFrame, WritesTheSceneTopRowFirstAtItsSizeAndSupersampling) {
    struct Case {
        std::vector<std::string> options;
        int width;
        int height;
        int supersample;
    };
    // The rows use both spellings of an option, with a space and with an equals sign. The size is
    // that of the finished file whatever the supersampling: 96x54 at 2 still gives 96x54.
    const Case cases[] = {
        {{"--size", "96x54"}, 96, 54, 1},
        {{"--size", "96x54", "--supersample", "2"}, 96, 54, 2},
        {{"--size=40x60", "--supersample=3"}, 40, 60, 3},  // taller than 16:9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.options));
        // The rows write to the same name, so the second and third also replace an existing
        // picture.
        const fs::path out = folder / "scene.png";
        std::vector<std::string> args = c.options;
        // The options are placed before the time and the file name here, whereas the refusal table
        // puts them after, so both orders are exercised.
        args.insert(args.end(), {"2500", out.string()});
        const Finished result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("scene.png"), std::string::npos);
        EXPECT_EQ(sorted_names_under(folder), std::vector<std::string>{"scene.png"}) << "no temporary file is left";
        Image image;
        // The size and pixel checks below need a decoded picture, so a file that cannot be read
        // ends the test here.
        ASSERT_TRUE(read_png(out, image)) << "an 8-bit RGBA PNG";
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        // The expected picture is made in the test's own process for the same moment, size and
        // supersampling, and the two must agree in each byte.
        const Image expected = scene_at(2500, c.width, c.height, c.supersample);
        EXPECT_TRUE(image.rgba == expected.rgba);
        // The picture is not symmetric top to bottom, so a flipped file differs.
        const std::size_t row = std::size_t(c.width) * 4;
        // Checks the test itself: were the top and bottom rows equal, this moment would be a poor
        // one for telling a flipped file from an upright one.
        EXPECT_FALSE(std::equal(expected.rgba.begin(), expected.rgba.begin() + row, expected.rgba.end() - row));
    }
}

// At 1920x1080 the intro's own pixels; at 480x270 and 3840x2160 the same
// picture, made small alike, not its bottom-left corner as the intro's
// program shows in a window of another size.
TEST_F(CaptureFrame, EverySizeShowsTheWholePictureOfTheIntrosWindow) {
    constexpr std::int32_t MM = 60000;  // fine structure, large shapes and black
    const fs::path full_path = folder / "full.png";
    // No size is given, so this run also settles that the default is 1920x1080, as the assertions
    // on the picture then demand.
    const Finished full_run = run({std::to_string(MM), full_path.string()});
    ASSERT_EQ(full_run.status, 0) << full_run.err;
    Image full;
    ASSERT_TRUE(read_png(full_path, full));
    ASSERT_EQ(full.width, 1920);
    ASSERT_EQ(full.height, 1080);
    {
        // The context lives only in this block and is closed before the further captures are
        // started.
        render::HeadlessContext context;
        std::string error;
        ASSERT_TRUE(render::headless_open(context, 1920, 1080, error)) << error;
        // The intro's own initialisation and drawing are called directly, without the capture
        // command, so the comparison does not depend on the code being tested.
        ASSERT_EQ(render::intro_init(render::headless_resolve, nullptr), 1);
        render::draw_frame(MM);
        const std::vector<std::uint8_t> intro = render::headless_read_rgba(context);
        render::headless_close(context);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing millions of byte values, as
        // EXPECT_EQ on the vectors could.
        EXPECT_TRUE(full.rgba == intro) << "the intro's window, pixel for pixel";
    }
    // Everything compared made small alike, to 96x54, where a sampling's
    // fine detail no longer counts and the picture's shapes do.
    constexpr int SMALL_WIDTH = 96;
    // The height follows from the width: 1920 / 96 is 20, and 1080 / 20 is 54.
    constexpr std::size_t SMALL_PIXELS = 96 * 54;
    const Image full_small = box_average(full, 1920 / SMALL_WIDTH);
    // Rows are stored top first, so starting at row 810 and taking 270 gives the bottom of the
    // picture. Its 480 columns shrink by 5 to the same 96x54 as the whole picture, which lets the
    // two be compared pixel by pixel.
    const Image corner = box_average(crop(full, 0, 1080 - 270, 480, 270), 480 / SMALL_WIDTH);
    const double corner_difference = mean_difference(corner.rgba.data(), full_small.rgba.data(), SMALL_PIXELS);
    // Shows that the measure can tell the two cases apart. A corner must differ by more than 12,
    // well clear of the limit of 5 allowed below; if this fails, passing that limit would prove
    // little.
    EXPECT_GT(corner_difference, 12.0) << "a corner is not the picture made small";
    for (const char* size : {"480x270", "3840x2160"}) {
        SCOPED_TRACE(size);
        const fs::path path = folder / (std::string(size) + ".png");
        const Finished result = run({"--size", size, std::to_string(MM), path.string()});
        ASSERT_EQ(result.status, 0) << result.err;
        Image image;
        ASSERT_TRUE(read_png(path, image));
        // Cross-multiplying tests for 16:9 without rounding: 480 * 9 and 270 * 16 are both 4320. A
        // picture of another shape would not shrink to 96x54.
        ASSERT_EQ(image.width * 9, image.height * 16);
        // The divisor follows the picture's width: 5 for 480 and 40 for 3840, so both arrive at 96
        // columns.
        const Image small = box_average(image, image.width / SMALL_WIDTH);
        const double difference = mean_difference(small.rgba.data(), full_small.rgba.data(), SMALL_PIXELS);
        // A small difference is allowed, as the sizes sample the scene at different points.
        // Equality is demanded only at the intro's own size.
        EXPECT_LT(difference, 5.0) << "the picture made small; a corner differs by " << corner_difference;
    }
}

}  // namespace
