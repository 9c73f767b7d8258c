// intro-capture audio and the command line around it, run as a separate
// process the way a user runs it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "synth/song.h"
#include "synth/synth.h"
#include "tests/capture/capture_process.h"

namespace {

namespace fs = std::filesystem;

struct CommandResult {
    int exit_code;
    std::string out;
    std::string err;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::uint32_t u32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

std::uint16_t u16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

class CaptureAudio : public ::testing::Test {
protected:
    void SetUp() override {
        folder = capture_test::scratch_folder("capture-audio-test");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs in the test's folder, where anything written by mistake shows.
    // Arguments are plain words here, so no quoting is needed.
    CommandResult run(const std::string& args) const {
        const std::string command = "cd " + folder.string() + " && " + INTRO_CAPTURE_PATH + " " + args + " >" +
                                    (folder / "out.log").string() + " 2>" + (folder / "err.log").string();
        const int status = std::system(command.c_str());
        CommandResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(folder / "out.log"),
                   read_file(folder / "err.log")};
        fs::remove(folder / "out.log");
        fs::remove(folder / "err.log");
        return result;
    }

    bool folder_is_empty() const { return fs::is_empty(folder); }

    fs::path folder;
};

TEST_F(CaptureAudio, BadCommandLinesSayWhatIsWrongAndWriteNothing) {
    struct Case {
        std::string args;
        int exit_code;
        std::string message;
    };
    const std::string missing_folder = (folder / "no" / "such" / "song.wav").string();
    const fs::path devices = folder.string() + "-devices";
    fs::create_directory(devices);
    const fs::path full_device = capture_test::memory_device("full", devices);
    const std::vector<Case> cases = {
        {"", 2, "missing a command"},
        {"sing", 2, "unknown command 'sing'"},
        {"audio", 2, "missing the output file"},
        {"audio a.wav b.wav", 2, "too many arguments"},
        {"audio --out", 2, "unknown option '--out'"},
        {"audio -song.wav", 2, "unknown option '-song.wav' (a file of that name is written ./-song.wav)"},
        {"audio -- -song.wav", 2, "'-song.wav' reads as an option, not a file name"},
        {"audio " + missing_folder, 1, "the folder '" + (folder / "no" / "such").string() + "' does not exist"},
        {"audio " + folder.string(), 1, "is a folder"},
        {"audio " + full_device.string(), 1,
         "intro-capture audio: cannot write '" + full_device.string() + "': No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("intro-capture " + c.args);
        const CommandResult result = run(c.args);
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        if (c.exit_code == 2) {
            EXPECT_NE(result.err.find("usage: intro-capture"), std::string::npos) << result.err;
        }
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(folder_is_empty());
    }
    EXPECT_TRUE(fs::is_character_file(full_device));
    fs::remove_all(devices);
}

TEST_F(CaptureAudio, EveryCommandAnswersHelpOnStandardOutput) {
    struct Case {
        std::string args;
        std::string usage;
    };
    const Case cases[] = {
        {"--help", "intro-capture audio OUT.wav"},
        {"--help", "intro-capture frame MM OUT.png"},
        {"--help", "intro-capture stems DIR"},
        {"stems --help", "usage: intro-capture stems DIR"},
        {"stems --help", "voiceN.wav holds the voice that the\nsong's tables number N-1"},
        {"audio --help", "usage: intro-capture audio OUT.wav"},
        {"audio -h", "usage: intro-capture audio OUT.wav"},
        {"audio song.wav --help", "usage: intro-capture audio OUT.wav"},
        {"frame --help", "usage: intro-capture frame MM OUT.png [--size WIDTHxHEIGHT]"},
        {"frame 1000 scene.png --size 0x0 --help", "usage: intro-capture frame MM OUT.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("intro-capture " + c.args);
        const CommandResult result = run(c.args);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_NE(result.out.find(c.usage), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(folder_is_empty()) << "asking for help writes nothing";
    }
}

TEST_F(CaptureAudio, WritesTheSongBitForBitAsAFloatWaveFile) {
    const fs::path target = folder / "song.wav";
    const CommandResult result = run("audio " + target.string());
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder), fs::directory_iterator()),
              std::vector<fs::path>{target})
        << "a temporary file was left behind";

    const std::string wav = read_file(target);
    const std::uint32_t data_bytes = synth::SONG_FRAMES * 8;
    ASSERT_EQ(wav.size(), 58u + data_bytes);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(wav, 20), 3);           // IEEE float
    EXPECT_EQ(u16(wav, 22), 2);           // channels
    EXPECT_EQ(u32(wav, 24), 44100u);      // frames per second
    EXPECT_EQ(u32(wav, 28), 44100u * 8);  // bytes per second
    EXPECT_EQ(u16(wav, 32), 8);           // bytes per frame
    EXPECT_EQ(u16(wav, 34), 32);          // bits per sample
    EXPECT_EQ(wav.substr(38, 4), "fact");
    EXPECT_EQ(u32(wav, 46), synth::SONG_FRAMES);
    EXPECT_EQ(wav.substr(50, 4), "data");
    EXPECT_EQ(u32(wav, 54), data_bytes);

    auto machine = std::make_unique<synth::Synth>();
    ASSERT_TRUE(synth::synth_load(*machine, synth::builtin_song));
    std::vector<float> frames(std::size_t{synth::SONG_FRAMES} * 2);
    ASSERT_EQ(synth::synth_render_next(*machine, frames.data(), synth::SONG_FRAMES), synth::SONG_FRAMES);
    EXPECT_EQ(std::memcmp(wav.data() + 58, frames.data(), data_bytes), 0);
}

}  // namespace
