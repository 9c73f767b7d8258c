// The shader file's watch on real files: a change of its text is told once,
// a save without change or a look too soon is not, a file replaced whole
// by another (as editors save) is, and a missing file is said once.
#include "player/shader_watch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace player {
namespace {

namespace fs = std::filesystem;

struct WatchFixture : ::testing::Test {
    // Its own folder, also when builds run the same test side by side.
    fs::path folder = fs::temp_directory_path() /
                      ("shader-watch-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                       "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path file = folder / "scene.glsl";
    ShaderWatch watch;
    std::uint64_t now = 1'000'000'000;
    std::string text, error;

    WatchFixture() {
        fs::create_directories(folder);
    }
    ~WatchFixture() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void write(const fs::path& path, const std::string& content, int seconds_later) {
        std::ofstream(path, std::ios::binary) << content;
        // Each write its own time of change, as if written that much later.
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds_later));
    }
    WatchOutcome poll_later() {
        now += WATCH_INTERVAL_NS;
        return shader_watch_poll(watch, now, text, error);
    }
};

TEST_F(WatchFixture, TellsEachChangeOfTheTextOnce) {
    write(file, "void main() {}", 0);
    ASSERT_EQ(shader_watch_start(watch, file.string(), now, text, error), WatchOutcome::changed);
    EXPECT_EQ(text, "void main() {}");
    EXPECT_EQ(poll_later(), WatchOutcome::unchanged);

    write(file, "void main() { }", 1);
    EXPECT_EQ(shader_watch_poll(watch, now + 1, text, error), WatchOutcome::unchanged) << "too soon after a look";
    EXPECT_EQ(poll_later(), WatchOutcome::changed);
    EXPECT_EQ(text, "void main() { }");
    EXPECT_EQ(poll_later(), WatchOutcome::unchanged);

    write(file, "void main() { }", 2);
    EXPECT_EQ(poll_later(), WatchOutcome::unchanged) << "saved again, the same text";

    // Replaced whole: written beside it and renamed over it.
    const fs::path beside = folder / "scene.glsl.new";
    write(beside, "void main() { gl_FragColor = vec4(1.0); }", 3);
    fs::rename(beside, file);
    EXPECT_EQ(poll_later(), WatchOutcome::changed);
    EXPECT_EQ(text, "void main() { gl_FragColor = vec4(1.0); }");
}

TEST_F(WatchFixture, AMissingFileIsSaidOnceAndItsReturnIsTold) {
    write(file, "one", 0);
    ASSERT_EQ(shader_watch_start(watch, file.string(), now, text, error), WatchOutcome::changed);
    fs::remove(file);
    EXPECT_EQ(poll_later(), WatchOutcome::unreadable);
    EXPECT_EQ(error, "cannot read '" + file.string() + "': " + std::strerror(ENOENT));
    EXPECT_EQ(poll_later(), WatchOutcome::unchanged);
    write(file, "two", 1);
    EXPECT_EQ(poll_later(), WatchOutcome::changed);
    EXPECT_EQ(text, "two");
}

// The name comes back quoted, the bytes a terminal would act on escaped:
// the message is printed and drawn on the HUD.
TEST_F(WatchFixture, AnUnreadableFileIsNamedEscaped) {
    const fs::path odd = folder / "sc\x1b[2Jene\n.glsl";
    EXPECT_EQ(shader_watch_start(watch, odd.string(), now, text, error), WatchOutcome::unreadable);
    EXPECT_EQ(error, "cannot read '" + folder.string() + "/sc\\x1b[2Jene\\n.glsl': " + std::strerror(ENOENT));
}

TEST_F(WatchFixture, AReloadHandsOutTheTextEvenUnchanged) {
    write(file, "one", 0);
    shader_watch_start(watch, file.string(), now, text, error);
    text.clear();
    EXPECT_EQ(shader_watch_read(watch, now, text, error), WatchOutcome::changed);
    EXPECT_EQ(text, "one");
    EXPECT_EQ(shader_watch_wait_ns(watch, now), WATCH_INTERVAL_NS);
    EXPECT_EQ(shader_watch_wait_ns(watch, now + WATCH_INTERVAL_NS + 5), 0u);
}

TEST_F(WatchFixture, AFileMissingFromTheStartIsSaid) {
    EXPECT_EQ(shader_watch_start(watch, (folder / "none.glsl").string(), now, text, error), WatchOutcome::unreadable);
}

}  // namespace
}  // namespace player
