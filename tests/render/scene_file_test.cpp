// A scene shader from a file: what is taken and what is refused, and the
// compiler's log in the file's own line numbers.
#include "render/scene_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace render {
namespace {

namespace fs = std::filesystem;

TEST(SceneFile, LogPlacesBecomeTheFilesLines) {
    struct Case {
        const char* log;
        int added;
        const char* said;
    };
    for (const Case& c : {
             Case{"0:12(5): error: syntax error, unexpected '}'\n", 0, "scene.glsl:12:5: error: syntax error, unexpected '}'\n"},
             Case{"0:12(5): error: x\n0:14(1): warning: y", 2, "scene.glsl:10:5: error: x\nscene.glsl:12:1: warning: y"},
             Case{"0(7) : error C0000: syntax error", 0, "scene.glsl:7: error C0000: syntax error"},
             Case{"ERROR: 0:3: 'foo' : undeclared identifier", 0, "scene.glsl:3: error: 'foo' : undeclared identifier"},
             Case{"0:2(1): error: in the added text", 3, "(line 2 before the file): error: in the added text"},
             Case{"error: linking failed\n", 0, "error: linking failed\n"},
             Case{"0:x(1): not a place", 0, "0:x(1): not a place"},
             Case{"", 0, ""},
         })
        EXPECT_EQ(log_in_file_lines(c.log, "scene.glsl", c.added), c.said) << c.log;
}

struct SceneFileFixture : ::testing::Test {
    fs::path folder = fs::temp_directory_path() /
                      ("scene-file-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    SceneFileFixture() {
        fs::create_directories(folder);
    }
    ~SceneFileFixture() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path write(const char* name, const std::string& content) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

TEST_F(SceneFileFixture, TakesARegularTextFileWhole) {
    std::string text, error;
    ASSERT_TRUE(read_scene_file(write("a.glsl", "void main()\n{\n}\n").string(), text, error)) << error;
    EXPECT_EQ(text, "void main()\n{\n}\n");
    ASSERT_TRUE(read_scene_file(write("b.glsl", std::string(MAX_SCENE_FILE_BYTES, 'x')).string(), text, error));
    EXPECT_EQ(text.size(), MAX_SCENE_FILE_BYTES);
}

TEST_F(SceneFileFixture, RefusesWhatIsNoSceneText) {
    struct Case {
        std::string path;
        const char* says;
    };
    for (const Case& c : {Case{(folder / "none.glsl").string(), "no such file"}, Case{folder.string(), "not a regular file"},
                          Case{"/dev/null", "not a regular file"},
                          Case{write("big.glsl", std::string(MAX_SCENE_FILE_BYTES + 1, 'x')).string(), "larger than 1 MB"},
                          Case{write("nul.glsl", std::string("void\0main", 9)).string(), "NUL byte"}}) {
        std::string text = "kept", error;
        EXPECT_FALSE(read_scene_file(c.path, text, error)) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(text, "kept");
    }
}

}  // namespace
}  // namespace render
