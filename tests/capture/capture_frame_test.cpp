// intro-capture frame, run as a separate process the way a user runs it.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "render/headless_context.h"
#include "render/render.h"
#include "tests/capture/capture_process.h"

namespace {

using namespace capture_test;

class CaptureFrame : public ScratchTest {
protected:
    CaptureFrame() : ScratchTest("capture-frame-test") {}
    void SetUp() override {
        ScratchTest::SetUp();
        if (!root.empty()) folder = fresh_folder("work");
    }

    Finished run(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) const {
        std::vector<std::string> words{"frame"};
        words.insert(words.end(), args.begin(), args.end());
        Launch launch;
        launch.environment = environment;
        return run_capture(words, logs, launch);
    }

    fs::path folder;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

bool read_png(const fs::path& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // The file must hold 8-bit RGBA itself, not something converted to it.
    const bool rgba8 = png.format == PNG_FORMAT_RGBA;
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) return false;
    return rgba8;
}

TEST_F(CaptureFrame, RejectsBadInputWithAClearMessageAndWritesNothing) {
    const std::string out = (folder / "scene.png").string();
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    };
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
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        if (c.exit_code == 2) {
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
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const Finished result = run({"1000", (locked / "scene.png").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot write in the folder"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(locked / "scene.png"));
}

TEST_F(CaptureFrame, SaysSoWhenThereIsNoOpenGl) {
    // With no EGL vendor library to load, no GL context can be had.
    const Finished result =
        run({"1000", (folder / "scene.png").string()}, {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot draw without OpenGL"), std::string::npos) << result.err;
    EXPECT_EQ(sorted_names_under(folder), std::vector<std::string>{});
}

TEST_F(CaptureFrame, WritesTheSceneTopRowFirstAsTheFrameCallDrawsIt) {
    const fs::path out = folder / "scene.png";
    const Finished result = run({"--size", "96x54", "2500", out.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("scene.png"), std::string::npos);
    EXPECT_EQ(sorted_names_under(folder), std::vector<std::string>{"scene.png"}) << "no temporary file is left";
    Image image;
    ASSERT_TRUE(read_png(out, image)) << "an 8-bit RGBA PNG";
    ASSERT_EQ(image.width, 96);
    ASSERT_EQ(image.height, 54);

    render::HeadlessContext context;
    std::string error;
    ASSERT_TRUE(render::headless_open(context, 96, 54, error)) << error;
    ASSERT_EQ(render::intro_init(render::headless_resolve, nullptr), 1);
    render::draw_frame(2500);
    const std::vector<std::uint8_t> expected = render::headless_read_rgba(context);
    render::headless_close(context);
    EXPECT_TRUE(image.rgba == expected);
    // The picture is not symmetric top to bottom, so a flipped file differs.
    const std::size_t row = 96 * 4;
    EXPECT_FALSE(std::equal(expected.begin(), expected.begin() + row, expected.end() - row));
}

TEST_F(CaptureFrame, DrawsAFullHdPictureByDefault) {
    const fs::path out = folder / "scene.png";
    const Finished result = run({"60000", out.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    Image image;
    ASSERT_TRUE(read_png(out, image));
    EXPECT_EQ(image.width, 1920);
    EXPECT_EQ(image.height, 1080);
}

}  // namespace
