// intro-capture shader, and --shader FILE on the commands that draw: the
// built-in scene written out and read back draws the very same picture, a
// scene of one's own draws its own, and a broken one says where.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "capture_process.h"
#include "render/scene_shader.h"

namespace {

using namespace capture_test;

class CaptureShader : public ScratchTest {
protected:
    CaptureShader() : ScratchTest("capture-shader-test") {}

    // The stream is a temporary, destroyed at the end of its own statement, so the file is flushed
    // and closed before the path is returned and a command can read it.
    fs::path write(const char* name, const std::string& text) {
        const fs::path path = root / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(CaptureShader, TheBuiltInSceneWrittenOutDrawsTheSamePicture) {
    const Finished written = run_capture({"shader", (root / "scene.glsl").string()}, logs);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(read_file(root / "scene.glsl"), render::scene_shader);
    const Finished to_output = run_capture({"shader", "-"}, logs);
    EXPECT_EQ(to_output.out, render::scene_shader);

    // The two runs differ in the output's name and in --shader, so the comparison tests the
    // scene's source. The files must match byte for byte, not just look alike.
    const Finished built_in = run_capture({"frame", "33000", (root / "a.png").string(), "--size", "64x36"}, logs);
    const Finished from_file = run_capture(
        {"frame", "33000", (root / "b.png").string(), "--size", "64x36", "--shader", (root / "scene.glsl").string()}, logs);
    ASSERT_EQ(built_in.status, 0) << built_in.err;
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(read_file(root / "a.png"), read_file(root / "b.png"));

    // Equal pictures above would also come from a command that ignored --shader. A plain red
    // scene, on a sheet of the same count and size as the built-in one's, rules that out: the two
    // files must differ.
    const fs::path red = write("red.glsl", "void main()\n{\n    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}\n");
    const Finished own = run_capture(
        {"sheet", (root / "c.png").string(), "--count", "2", "--size", "16x9", "--shader", red.string()}, logs);
    const Finished sheet = run_capture({"sheet", (root / "d.png").string(), "--count", "2", "--size", "16x9"}, logs);
    ASSERT_EQ(own.status, 0) << own.err;
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_NE(read_file(root / "c.png"), read_file(root / "d.png"));
}

TEST_F(CaptureShader, ABrokenOrMissingFileSaysWhereAndDrawsNothing) {
    // The undeclared name stands on the third line, after "void main()" and "{", so the message
    // must hold the file's path followed by ":3:".
    const fs::path broken = write("broken.glsl", "void main()\n{\n    gl_FragColor = vec4(no_such_colour);\n}\n");
    const Finished failed = run_capture({"frame", "0", (root / "a.png").string(), "--shader", broken.string()}, logs);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find(broken.string() + ":3:"), std::string::npos) << failed.err;
    EXPECT_FALSE(fs::exists(root / "a.png"));

    // A file that cannot be read: named quoted and escaped, with the
    // system's reason.
    fs::create_symlink("loop-b.glsl", root / "loop-a.glsl");
    // The two links lead to each other, so following either ends in ELOOP, even for the superuser,
    // whom a file without read permission would not stop.
    fs::create_symlink("loop-a.glsl", root / "loop-b.glsl");
    // name holds a real escape byte; says holds the four characters \x1b that must be printed in
    // its place.
    const struct {
        std::string name;
        std::string says;
    } unreadable[] = {
        {"no\x1b[2Jne.glsl", "cannot read '" + (root / "no\\x1b[2Jne.glsl").string() + "': " + std::strerror(ENOENT)},
        {"loop-a.glsl", "cannot read '" + (root / "loop-a.glsl").string() + "': " + std::strerror(ELOOP)},
    };
    for (const auto& c : unreadable) {
        const Finished missing =
            run_capture({"frame", "0", (root / "a.png").string(), "--shader", (root / c.name).string()}, logs);
        EXPECT_EQ(missing.status, 1);
        EXPECT_NE(missing.err.find(c.says), std::string::npos) << missing.err;
        EXPECT_EQ(missing.err.find('\x1b'), std::string::npos) << missing.err;
        EXPECT_FALSE(fs::exists(root / "a.png"));
    }

    // With no output named, the command line itself is wrong: status 2, where the failures above
    // give 1.
    const Finished usage = run_capture({"shader"}, logs);
    EXPECT_EQ(usage.status, 2);
}

}  // namespace
