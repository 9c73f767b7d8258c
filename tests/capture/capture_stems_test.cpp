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
    const std::vector<std::string> names = sorted_names_under(folder);
    return {names.begin(), names.end()};
}

// n counts from 1, as the file names do: stem(7) is voice7.wav. Array indexes further down count
// from 0, so index v goes with voice v + 1.
std::string stem(int n) {
    return "voice" + std::to_string(n) + ".wav";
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
    // The device is made in a folder of its own, outside the rows' folders, so it does not show in
    // their listings. The last line of the test checks that it is still a character device and was
    // not replaced by a file of samples.
    const fs::path devices = fresh_folder("devices");
    const fs::path full_device = memory_device("full", devices);
    struct Case {
        const char* what;
        std::function<std::vector<std::string>(const fs::path& at)> prepare;  // sets the scene, returns the arguments
        int status;
        std::string message;
    };
    // The status is 2 for a command line that is wrong in itself, where the usage must be printed
    // too, and 1 for a folder or a stem that cannot be used. The paths in the argument lists turn
    // into std::string by fs::path's own conversion.
    const Case cases[] = {
        {"no folder", [](const fs::path&) { return std::vector<std::string>{"stems"}; }, 2,
         "missing the output folder DIR"},
        {"two folders", [](const fs::path& at) { return std::vector<std::string>{"stems", at, at}; }, 2,
         "too many arguments"},
        {"standard output", [](const fs::path&) { return std::vector<std::string>{"stems", "-"}; }, 2,
         "DIR is a folder, not - (standard output)"},
        {"an empty name", [](const fs::path&) { return std::vector<std::string>{"stems", ""}; }, 2,
         "an empty name is not a folder name"},
        {"an unknown option", [](const fs::path& at) { return std::vector<std::string>{"stems", "--voice", "2", at}; },
         2, "unknown option '--voice'"},
        {"a folder that does not exist",
         [](const fs::path& at) { return std::vector<std::string>{"stems", at / "missing"}; }, 1,
         "' does not exist\n"},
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
        // A stream cannot be put in place with the others.
        {"a stem that leads to a device",
         [&](const fs::path& at) {
             // voice2.wav comes before the stem that is refused, so a command that replaced the
             // stems one by one as it checked them would lose these contents.
             std::ofstream(at / "voice2.wav") << "earlier";
             fs::create_symlink(full_device, at / "voice6.wav");
             return std::vector<std::string>{"stems", at};
         },
         1, "voice6.wav' is a character device; the output must be a regular file, or a new name"},
        {"a stem that is a FIFO",
         [&](const fs::path& at) {
             std::ofstream(at / "voice2.wav") << "earlier";
             // Nothing reads this FIFO, so an ordinary open for writing would wait without end;
             // the refusal has to come from the file's type. EXPECT_EQ, since ASSERT_EQ returns
             // void and cannot stand in a lambda that returns a value.
             EXPECT_EQ(mkfifo((at / "voice1.wav").c_str(), 0644), 0);
             return std::vector<std::string>{"stems", at};
         },
         1, "voice1.wav' is a FIFO; the output must be a regular file"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path at = fresh_folder("row" + std::to_string(row++));
        const std::vector<std::string> args = c.prepare(at);
        const std::set<std::string> before = names_under(at);

        Launch launch;
        // Run inside the row's folder, so that a file wrongly made under a relative name, such as
        // "-", would show in the listing below.
        launch.working = at;
        const Finished run = run_capture(args, logs, launch);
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
        // The folder's one file at the start, so in the loop below any other name is taken for a
        // temporary file of the run.
        std::ofstream(at / "voice3.wav") << "earlier";
        const Started started = start_capture({"stems", at.string()}, logs);

        const auto deadline = std::chrono::steady_clock::now() + seconds(120);
        bool reached = false;
        while (!reached && std::chrono::steady_clock::now() < deadline) {
            for (const auto& entry : fs::directory_iterator(at)) {
                std::error_code ignored;
                // Without after_first_bytes a new name is enough. With it a new file must pass
                // 1,000,000 bytes, about 125,000 frames at 8 bytes each, so the signal comes once
                // samples have been written.
                if (entry.path().filename() != "voice3.wav" &&
                    (!c.after_first_bytes || fs::file_size(entry.path(), ignored) > 1000000))
                    reached = true;
            }
            if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // EXPECT, not ASSERT: when the time runs out the test goes on, so the process is still
        // signalled and waited for instead of being left running.
        EXPECT_TRUE(reached) << read_file(started.err);
        kill(started.pid, c.signal_number);
        EXPECT_EQ(shell_status(wait_for_end(started.pid, seconds(30))), 128 + c.signal_number);
        EXPECT_EQ(names_under(at), std::set<std::string>{"voice3.wav"}) << "no temporary file is left";
        EXPECT_EQ(read_file(at / "voice3.wav"), "earlier");
    }
}

// Waits until the stems' temporary files in `at` hold some of the song.
bool stems_are_rendering(const fs::path& at, const std::set<std::string>& earlier) {
    const auto deadline = std::chrono::steady_clock::now() + seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(at)) {
            std::error_code ignored;
            // One new file of that size is enough. The earlier stems are passed over by name, so
            // their own size does not matter.
            if (earlier.count(entry.path().filename().string()) == 0 && fs::file_size(entry.path(), ignored) > 1000000)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The seven stems are put in place together or not at all: whatever keeps
// one from its place, found before the first is put there or while they are
// put in place one after the other, and an interrupt between two of them,
// leave all seven earlier files as they were. (The faults between two
// renames are made by a library loaded into intro-capture, rename_faults.)
TEST_F(CaptureStems, TheStemsArePutInPlaceAllOrNone) {
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        std::function<void(const fs::path& at)> during;  // done while the stems render, or nullptr
        int status;
        std::string message;  // on standard error
    };
    // intro-capture's sanitizer runtime, where it has one, must let the
    // fault library come first.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Options already in the environment are kept and the new one is added after a colon:
    // detect_leaks=0 becomes detect_leaks=0:verify_asan_link_order=0. Standing last, it overrides
    // an earlier value of the same flag.
    const std::string asan_options =
        std::string("ASAN_OPTIONS=") + (sanitizer ? std::string(sanitizer) + ":" : "") + "verify_asan_link_order=0";
    const std::string preload = std::string("LD_PRELOAD=") + RENAME_FAULTS_PATH;
    // RENAME_FAULT_NAME picks the stem at which the fault strikes: at voice7.wav six stems are
    // already in place and have to be put back, at voice4.wav three. With RENAME_FAULT_SIGNAL a
    // signal comes there (15 is SIGTERM, 2 is SIGINT); without it the run ends with Permission
    // denied.
    const Case cases[] = {
        {"the last stem cannot be put in place after the first six are",
         {preload, asan_options, "RENAME_FAULT_NAME=voice7.wav"},
         nullptr,
         1,
         "cannot write './" + stem(7) + "': Permission denied; the files already in place were put back as they were\n"},
        {"SIGTERM between the third and the fourth",
         {preload, asan_options, "RENAME_FAULT_NAME=voice4.wav", "RENAME_FAULT_SIGNAL=15"},
         nullptr,
         128 + SIGTERM,
         "intro-capture: stopped by SIGTERM; the unfinished output was removed\n"},
        {"Ctrl-C between the sixth and the seventh",
         {preload, asan_options, "RENAME_FAULT_NAME=voice7.wav", "RENAME_FAULT_SIGNAL=2"},
         nullptr,
         128 + SIGINT,
         "intro-capture: stopped by SIGINT; the unfinished output was removed\n"},
        {"a stem that became a folder while they rendered",
         {},
         [](const fs::path& at) {
             // The old file has to go first, as create_directory does not replace a file. The run
             // is already rendering by now, so a check made at its start cannot catch this; the
             // stem's place has to be looked at again.
             fs::remove(at / stem(5));
             fs::create_directory(at / stem(5));
         },
         1,
         "'./" + stem(5) + "' is a folder, not a file\n"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path at = fresh_folder("row" + std::to_string(row++));
        // Each stem gets contents of its own, so that a file put back under another voice's name
        // is noticed as well as a lost one.
        for (int n = 1; n <= synth::VOICE_COUNT; ++n) std::ofstream(at / stem(n)) << "earlier " << n;
        const std::set<std::string> earlier = names_under(at);
        Launch launch;
        launch.working = at;
        launch.environment = c.environment;
        // The folder is given as ".", which is why the messages expected above name the stems as
        // ./voice7.wav and the like.
        const Started started = start_capture({"stems", "."}, logs, launch);
        if (c.during) {
            ASSERT_TRUE(stems_are_rendering(at, earlier)) << read_file(started.err);
            c.during(at);
        }
        const int status = shell_status(wait_for_end(started.pid, seconds(300)));
        const std::string err = read_file(started.err);
        EXPECT_EQ(status, c.status) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(read_file(started.out), "");
        EXPECT_EQ(names_under(at), earlier) << "no temporary file and no earlier file under another name is left";
        for (int n = 1; n <= synth::VOICE_COUNT; ++n) {
            // In the last row voice5.wav is a folder and is passed over; the other six are still
            // compared. EXPECT_TRUE keeps a failure from printing both contents, which for a
            // replaced stem would be a whole rendered voice.
            if (fs::is_regular_file(at / stem(n))) {
                EXPECT_TRUE(read_file(at / stem(n)) == "earlier " + std::to_string(n)) << stem(n) << " was replaced";
            }
        }
    }
}

TEST_F(CaptureStems, WritesTheSevenStemsAsTheSynthesizerRendersThem) {
    const fs::path at = fresh_folder("stems");
    std::ofstream(at / "voice3.wav") << "earlier";
    const Finished run = run_capture({"stems", (at / "").string()}, logs);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("wrote voice1.wav to voice7.wav in"), std::string::npos) << run.out;
    // Checked before song.wav is written to the same folder, which adds a name.
    ASSERT_EQ(names_under(at), all_stems()) << "the earlier voice3.wav replaced, nothing else left";

    // The same header as the whole song's, then the stems' frames as the
    // synthesizer renders them, compared a chunk at a time.
    const fs::path song = at / "song.wav";
    ASSERT_EQ(run_capture({"audio", song.string()}, logs).status, 0);
    std::ifstream song_file(song, std::ios::binary);
    std::string song_header(58, '\0');
    song_file.read(song_header.data(), 58);
    std::array<std::ifstream, synth::VOICE_COUNT> stems;
    // Reading the header leaves each stream at byte 58, where the frames start, and the streams
    // stay open so that the loop below reads on from there.
    for (int v = 0; v < synth::VOICE_COUNT; ++v) {
        stems[v].open(at / ("voice" + std::to_string(v + 1) + ".wav"), std::ios::binary);
        std::string header(58, '\0');
        stems[v].read(header.data(), 58);
        EXPECT_EQ(header, song_header) << "voice " << v + 1;
        // A frame is two 4-byte floats, hence 8 bytes. std::uintmax_t widens the product, so it
        // does not wrap at 32 bits.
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
    // Each call carries on from the one before and returns how many frames it made, 0 at the end
    // of the song. The last chunk may be short, so reads and comparisons go by got: 20,000 frames
    // would be 160,000 bytes of the 400,000 the buffer holds.
    for (std::uint32_t got; (got = synth::stems_render_frames(*machines, starts, CHUNK)) != 0;) {
        for (int v = 0; v < synth::VOICE_COUNT; ++v) {
            stems[v].read(reinterpret_cast<char*>(written.data()), 8 * std::streamsize{got});
            // Compared as bytes, so the samples must match bit for bit: 0.0 and -0.0 would count
            // as different. Each unequal chunk adds 1 to its voice's count.
            differences[v] += std::memcmp(written.data(), expected[v].data(), 8 * std::size_t{got}) != 0;
        }
    }
    EXPECT_EQ(differences, (std::array<int, synth::VOICE_COUNT>{})) << "chunks that differ, by voice";
}

}  // namespace
