// A scene shader from a file: what is taken and what is refused, and the
// compiler's log in the file's own line numbers.
#include "render/scene_file.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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

// gtest builds a new fixture for each test, and the clock ticks in the folder's name keep one
// test's files apart from another's.
struct SceneFileFixture : ::testing::Test {
    fs::path folder = fs::temp_directory_path() /
                      ("scene-file-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    SceneFileFixture() {
        fs::create_directories(folder);
    }
    ~SceneFileFixture() override {
        // The error_code overload reports a failure without throwing; an exception leaving a
        // destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path write(const char* name, const std::string& content) {
        const fs::path path = folder / name;
        // The temporary stream dies at the end of this statement, so the file is flushed and
        // closed before its path is handed out.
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

TEST_F(SceneFileFixture, RefusesWhatIsNoSceneTextAndSaysWhy) {
    // The targets are relative to the links' own folder, so the two links point at each other and
    // following either ends in ELOOP.
    fs::create_symlink("loop-b.glsl", folder / "loop-a.glsl");
    fs::create_symlink("loop-a.glsl", folder / "loop-b.glsl");
    struct Case {
        std::string path;
        std::string says;
    };
    for (const Case& c :
         {Case{(folder / "none.glsl").string(), std::strerror(ENOENT)},
          Case{(folder / "loop-a.glsl").string(), std::strerror(ELOOP)},
          Case{(write("plain.glsl", "") / "a.glsl").string(), std::strerror(ENOTDIR)},
          Case{folder.string(), "it is not a regular file"}, Case{"/dev/null", "it is not a regular file"},
          Case{write("big.glsl", std::string(MAX_SCENE_FILE_BYTES + 1, 'x')).string(),
               "it is larger than 1 MB: no scene shader is that long"},
          Case{write("nul.glsl", std::string("void\0main", 9)).string(), "it holds a NUL byte: no scene shader text does"}}) {
        // Filled beforehand, so that a refusal which touched the caller's text would show.
        std::string text = "kept", error;
        EXPECT_FALSE(read_scene_file(c.path, text, error)) << c.path;
        EXPECT_EQ(error, c.says) << c.path;
        EXPECT_EQ(text, "kept");
    }
}

// What read_scene_file says of `path` to an ordinary user: the superuser
// reads any file, so it reads as nobody, in a child process.
std::string refusal_for_an_ordinary_user(const std::string& path) {
    std::string text, error;
    if (geteuid() != 0) {
        read_scene_file(path, text, error);
        return error;
    }
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        constexpr int NOBODY = 65534;
        // This is what goes through the pipe if one of the calls below fails, so the test then
        // fails with the cause in its message.
        error = "could not become nobody";
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups.
        if (setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0) read_scene_file(path, text, error);
        const bool written = write(ends[1], error.data(), error.size()) == static_cast<ssize_t>(error.size());
        // _exit leaves without running exit handlers or flushing the stdio buffers copied from the
        // parent, and keeps the child from going on into the remaining tests.
        _exit(written ? 0 : 1);
    }
    // The parent must drop its own write end, or the read loop would never see the end of the
    // pipe.
    close(ends[1]);
    char buffer[256];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
    waitpid(child, nullptr, 0);
    return error;
}

TEST_F(SceneFileFixture, AFileTheUserMayNotReadSaysSo) {
    const fs::path secret = write("secret.glsl", "void main()\n{\n}\n");
    fs::permissions(secret, fs::perms::owner_write);
    EXPECT_EQ(refusal_for_an_ordinary_user(secret.string()), std::strerror(EACCES));
}

}  // namespace
}  // namespace render
