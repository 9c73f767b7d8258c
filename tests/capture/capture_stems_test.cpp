// intro-capture stems, run as a user runs it: its command line and folder,
// seven outputs that are all written or none, and the stems themselves.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "synth/song.h"
#include "synth/stems.h"
#include "tests/capture/capture_process.h"

namespace {

using namespace capture_test;
using std::chrono::seconds;

// Every name under `folder`, links not followed.
std::set<std::string> names_under(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

std::set<std::string> all_stems() {
    std::set<std::string> names;
    for (int n = 1; n <= synth::VOICE_COUNT; ++n) names.insert("voice" + std::to_string(n) + ".wav");
    return names;
}

class CaptureStems : public ScratchTest {
protected:
    CaptureStems() : ScratchTest("capture-stems-test") {}
};

TEST_F(CaptureStems, BadCommandLinesAndFoldersAreRefusedAndLeaveEverythingAsItWas) {
    const fs::path devices = fresh_folder("devices");
    const fs::path full_device = memory_device("full", devices);
    struct Case {
        const char* what;
        std::function<std::vector<std::string>(const fs::path& at)> prepare;  // sets the scene, returns the arguments
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"no folder", [](const fs::path&) { return std::vector<std::string>{"stems"}; }, 2,
         "missing the output folder DIR"},
        {"two folders", [](const fs::path& at) { return std::vector<std::string>{"stems", at, at}; }, 2,
         "too many arguments"},
        {"standard output", [](const fs::path&) { return std::vector<std::string>{"stems", "-"}; }, 2,
         "DIR is a folder, not - (standard output)"},
        {"an unknown option", [](const fs::path& at) { return std::vector<std::string>{"stems", "--voice", "2", at}; },
         2, "unknown option '--voice'"},
        {"a folder that does not exist",
         [](const fs::path& at) { return std::vector<std::string>{"stems", at / "missing"}; }, 1,
         "does not exist; make it first"},
        {"a file where the folder should be",
         [](const fs::path& at) {
             std::ofstream(at / "file") << "earlier";
             return std::vector<std::string>{"stems", at / "file"};
         },
         1, "is not a folder"},
        {"a folder in the way of a stem",
         [](const fs::path& at) {
             fs::create_directory(at / "voice4.wav");
             return std::vector<std::string>{"stems", at};
         },
         1, "voice4.wav' is a folder, not a file"},
        {"a stem that leads to a full device",
         [&](const fs::path& at) {
             std::ofstream(at / "voice2.wav") << "earlier";
             fs::create_symlink(full_device, at / "voice6.wav");
             return std::vector<std::string>{"stems", at};
         },
         1, "voice6.wav': No space left on device"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path at = fresh_folder("row" + std::to_string(row++));
        const std::vector<std::string> args = c.prepare(at);
        const std::set<std::string> before = names_under(at);

        const Finished run = run_capture(args, logs, 022, at);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        if (c.status == 2) {
            EXPECT_NE(run.err.find("usage: intro-capture stems DIR"), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(names_under(at), before) << "nothing is added, and no temporary file is left";
        if (fs::exists(at / "voice2.wav")) {
            EXPECT_EQ(read_file(at / "voice2.wav"), "earlier");
        }
    }
    EXPECT_TRUE(fs::is_character_file(full_device));
}

TEST_F(CaptureStems, AnInterruptLeavesTheFolderAsItWas) {
    struct Case {
        const char* what;
        int signal_number;
        bool after_first_bytes;  // else as soon as the temporary files exist
    };
    const Case cases[] = {
        {"Ctrl-C while the stems render", SIGINT, false},
        {"SIGTERM while they are written", SIGTERM, true},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path at = fresh_folder("row" + std::to_string(row++));
        std::ofstream(at / "voice3.wav") << "earlier";
        const Started started = start_capture({"stems", at.string()}, logs);

        const auto deadline = std::chrono::steady_clock::now() + seconds(120);
        bool reached = false;
        while (!reached && std::chrono::steady_clock::now() < deadline) {
            for (const auto& entry : fs::directory_iterator(at)) {
                std::error_code ignored;
                if (entry.path().filename() != "voice3.wav" &&
                    (!c.after_first_bytes || fs::file_size(entry.path(), ignored) > 1000000))
                    reached = true;
            }
            if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(reached) << read_file(started.err);
        kill(started.pid, c.signal_number);
        EXPECT_EQ(shell_status(wait_for_end(started.pid, seconds(30))), 128 + c.signal_number);
        EXPECT_EQ(names_under(at), std::set<std::string>{"voice3.wav"}) << "no temporary file is left";
        EXPECT_EQ(read_file(at / "voice3.wav"), "earlier");
    }
}

TEST_F(CaptureStems, WritesTheSevenStemsAsTheSynthesizerRendersThem) {
    const fs::path at = fresh_folder("stems");
    std::ofstream(at / "voice3.wav") << "earlier";
    const Finished run = run_capture({"stems", (at / "").string()}, logs);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("wrote voice1.wav to voice7.wav in"), std::string::npos) << run.out;
    ASSERT_EQ(names_under(at), all_stems()) << "the earlier voice3.wav replaced, nothing else left";

    // The same header as the whole song's, then the stems' frames as the
    // synthesizer renders them, compared a chunk at a time.
    const fs::path song = at / "song.wav";
    ASSERT_EQ(run_capture({"audio", song.string()}, logs).status, 0);
    std::ifstream song_file(song, std::ios::binary);
    std::string song_header(58, '\0');
    song_file.read(song_header.data(), 58);
    std::array<std::ifstream, synth::VOICE_COUNT> stems;
    for (int v = 0; v < synth::VOICE_COUNT; ++v) {
        stems[v].open(at / ("voice" + std::to_string(v + 1) + ".wav"), std::ios::binary);
        std::string header(58, '\0');
        stems[v].read(header.data(), 58);
        EXPECT_EQ(header, song_header) << "voice " << v + 1;
        EXPECT_EQ(fs::file_size(at / ("voice" + std::to_string(v + 1) + ".wav")), 58 + 8 * std::uintmax_t{synth::SONG_FRAMES});
    }

    auto machines = std::make_unique<synth::StemMachines>();
    ASSERT_TRUE(synth::stems_load(*machines, synth::builtin_song));
    constexpr std::uint32_t CHUNK = 50000;
    std::vector<std::vector<float>> expected(synth::VOICE_COUNT, std::vector<float>(2 * CHUNK));
    float* starts[synth::VOICE_COUNT];
    for (int v = 0; v < synth::VOICE_COUNT; ++v) starts[v] = expected[v].data();
    std::vector<float> written(2 * CHUNK);
    std::array<int, synth::VOICE_COUNT> differences{};
    for (std::uint32_t got; (got = synth::stems_render_frames(*machines, starts, CHUNK)) != 0;) {
        for (int v = 0; v < synth::VOICE_COUNT; ++v) {
            stems[v].read(reinterpret_cast<char*>(written.data()), 8 * std::streamsize{got});
            differences[v] += std::memcmp(written.data(), expected[v].data(), 8 * std::size_t{got}) != 0;
        }
    }
    EXPECT_EQ(differences, (std::array<int, synth::VOICE_COUNT>{})) << "chunks that differ, by voice";
}

}  // namespace
