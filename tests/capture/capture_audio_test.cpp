// intro-capture audio and the command line around it, run as a separate
// process the way a user runs it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "synth/song.h"
#include "synth/synth.h"
#include "tests/capture/capture_process.h"

namespace {

using namespace capture_test;

// Decodes a little-endian field, lowest byte first. The bytes 44 AC 00 00 give 0x0000AC44, which
// is 44100. The index is not checked here, so a caller must first know that at + 3 lies within the
// string.
std::uint32_t u32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    // Walks from the highest byte down, shifting what it has up by eight each time. The cast to
    // unsigned char matters: a plain char of 0x80 or more can be negative, and its sign bits would
    // then overwrite the bytes already gathered.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The same byte order as u32, for two bytes. The sum is formed as an int, at most 65535, and then
// narrowed without loss.
std::uint16_t u16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

class CaptureAudio : public ScratchTest {
protected:
    CaptureAudio() : ScratchTest("capture-audio-test") {}
    void SetUp() override {
        ScratchTest::SetUp();
        // The work folder is made only when the base set-up has left a root to make it in;
        // otherwise folder stays an empty path.
        if (!root.empty()) folder = fresh_folder("work");
    }

    // Runs in the test's folder, where anything written by mistake shows.
    Finished run(const std::vector<std::string>& args, Launch launch = {}) const {
        // The launch is this method's own copy, so setting the working folder does not reach the
        // caller's. A working folder the caller had chosen is replaced.
        launch.working = folder;
        return run_capture(args, logs, launch);
    }

    fs::path folder;
};

TEST_F(CaptureAudio, BadCommandLinesSayWhatIsWrongAndWriteNothing) {
    // Exit code 2 goes with a command line that cannot be understood, 1 with a well-formed one
    // whose output cannot be written.
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    // Two levels are missing, and the expected message names the file's immediate parent, no/such,
    // rather than the first level that is absent.
    const std::string missing_folder = (folder / "no" / "such" / "song.wav").string();
    // The device is made in a folder apart from the work folder, which has to stay empty for the
    // check after each run.
    const fs::path full_device = memory_device("full", fresh_folder("devices"));
    const std::vector<Case> cases = {
        {{}, 2, "missing a command"},
        {{"sing"}, 2, "unknown command 'sing'"},
        {{"sing\x1b[2J"}, 2, "unknown command 'sing\\x1b[2J'"},
        {{"audio"}, 2, "missing the output file"},
        {{"audio", "a.wav", "b.wav"}, 2, "too many arguments"},
        {{"audio", "--out"}, 2, "unknown option '--out'"},
        {{"audio", "-song.wav"}, 2, "unknown option '-song.wav' (a file of that name is written './-song.wav')"},
        {{"audio", "--", "-song.wav"}, 2, "'-song.wav' reads as an option, not a file name"},
        {{"audio", ""}, 2, "an empty name is not a file name"},
        {{"audio", missing_folder}, 1, "the folder '" + (folder / "no" / "such").string() + "' does not exist"},
        {{"audio", folder.string()}, 1, "is a folder"},
        {{"audio", full_device.string()}, 1,
         "intro-capture audio: cannot write '" + full_device.string() + "': No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Finished result = run(c.args);
        EXPECT_EQ(result.status, c.exit_code);
        // A message is looked for anywhere in the error text, so a row may hold just the telling
        // part. The full-device row carries its newline too, which pins down that the reason ends
        // the line.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // The usage text is demanded only for code 2. A missing folder or a full device is no
        // mistake in how the command was typed.
        if (c.exit_code == 2) {
            EXPECT_NE(result.err.find("usage: intro-capture"), std::string::npos) << result.err;
        }
        EXPECT_EQ(result.out, "");
        // Relative names such as a.wav resolve to this folder, since run starts the process there,
        // so an output opened before the arguments were checked would be found here.
        EXPECT_TRUE(fs::is_empty(folder));
    }
    // Writing must go into the device itself. Putting a finished temporary file in its place would
    // leave a regular file under this name.
    EXPECT_TRUE(fs::is_character_file(full_device));
}

TEST_F(CaptureAudio, EveryCommandAnswersHelpOnStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
        std::string never_says;  // or ""
    };
    // Several rows ask for help after other arguments, one of them with the size 0x0, which is
    // refused without --help. Help therefore has to win over complaints about the rest of the
    // line.
    const Case cases[] = {
        {{"--help"}, "intro-capture audio OUT.wav", ""},
        {{"--help"}, "intro-capture frame MM OUT.png", ""},
        {{"--help"}, "intro-capture stems DIR", ""},
        {{"stems", "--help"}, "usage: intro-capture stems DIR", ""},
        {{"stems", "--help"}, "voiceN.wav holds the voice that the\nsong's tables number N-1", ""},
        // The stems are files, put in place together: the help offers no
        // stream, and says what is guaranteed.
        {{"stems", "--help"}, "put in place together, all or none", "a FIFO, a character device"},
        {{"stems", "--help"}, "the folder is as it was", "or - for standard"},
        {{"audio", "--help"}, "usage: intro-capture audio OUT.wav", ""},
        {{"audio", "--help"}, "141\n(SIGPIPE) without a word", ""},
        {{"audio", "-h"}, "usage: intro-capture audio OUT.wav", ""},
        {{"audio", "song.wav", "--help"}, "usage: intro-capture audio OUT.wav", ""},
        {{"frame", "--help"}, "usage: intro-capture frame MM OUT.png [--size WIDTHxHEIGHT]", ""},
        {{"frame", "1000", "scene.png", "--size", "0x0", "--help"}, "usage: intro-capture frame MM OUT.png", ""},
        {{"video", "--help"}, "[--format mp4|mkv] [--part K/N | --frames A-B] [--shader FILE]\n", ""},
        {{"--help"}, "intro-capture join OUT.mp4|OUT.mkv PART.nut...|FOLDER...", ""},
        {{"join", "--help"}, "(a part missing, given twice, overlapping another,\nmade otherwise, cut short)", ""},
        {{"canary", "--help"}, "usage: intro-capture canary [--size WIDTHxHEIGHT]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Finished result = run(c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;
        // An empty string is found at position 0 of any text, so without this guard the rows with
        // nothing to exclude would fail.
        if (!c.never_says.empty()) {
            EXPECT_EQ(result.out.find(c.never_says), std::string::npos) << result.out;
        }
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(fs::is_empty(folder)) << "asking for help writes nothing";
    }
}

// On a terminal the song's progress shows on one line, rewritten; a failure
// while it shows is said on a line of its own, not glued onto it. (audio
// and stems write through the same code.)
TEST_F(CaptureAudio, AFailureOnATerminalIsOnALineOfItsOwn) {
    const fs::path full_device = memory_device("full", fresh_folder("devices"));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"audio", full_device.string()}, "intro-capture audio: cannot write '" + full_device.string() + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        Launch launch;
        // With standard error on a terminal, the run's messages are read from result.terminal
        // instead of result.err.
        launch.errors = Stream::terminal;
        const Finished result = run(c.args, launch);
        EXPECT_EQ(result.status, 1);
        const auto said = result.terminal.find(c.message);
        // This one must stop the test, because the position found is used as an index below.
        ASSERT_NE(said, std::string::npos) << result.terminal;
        EXPECT_NE(result.terminal.find("\rrendering the song ["), std::string::npos) << "the progress showed";
        // The character just before the message must be a newline. If the message followed the
        // progress text directly, or only a carriage return, it would share that line.
        EXPECT_EQ(result.terminal[said - 1], '\n') << result.terminal;
    }
}

TEST_F(CaptureAudio, WritesTheSongBitForBitAsAFloatWaveFile) {
    const fs::path target = folder / "song.wav";
    const Finished result = run({"audio", target.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(sorted_names_under(folder), std::vector<std::string>{"song.wav"}) << "a temporary file was left behind";

    const std::string wav = read_file(target);
    // Two channels of four-byte floats make eight bytes a frame.
    const std::uint32_t data_bytes = synth::SONG_FRAMES * 8;
    // The header's 58 bytes are 12 for RIFF and WAVE, 8 + 18 for the format chunk, 8 + 4 for the
    // fact chunk and 8 for the data chunk's head. Stopping here on a wrong size keeps the fixed
    // offsets below within the string.
    ASSERT_EQ(wav.size(), 58u + data_bytes);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own tag and size field, eight bytes together.
    EXPECT_EQ(u32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(wav, 20), 3);           // IEEE float
    EXPECT_EQ(u16(wav, 22), 2);           // channels
    EXPECT_EQ(u32(wav, 24), 44100u);      // frames per second
    EXPECT_EQ(u32(wav, 28), 44100u * 8);  // bytes per second
    EXPECT_EQ(u16(wav, 32), 8);           // bytes per frame
    EXPECT_EQ(u16(wav, 34), 32);          // bits per sample
    // The format chunk's body starts at 20 and is 18 bytes long, so the next chunk begins at 38.
    EXPECT_EQ(wav.substr(38, 4), "fact");
    // The fact chunk counts frames, not single samples, so it is not doubled for stereo.
    EXPECT_EQ(u32(wav, 46), synth::SONG_FRAMES);
    EXPECT_EQ(wav.substr(50, 4), "data");
    EXPECT_EQ(u32(wav, 54), data_bytes);

    auto machine = std::make_unique<synth::Synth>();
    ASSERT_TRUE(synth::synth_load(*machine, synth::builtin_song));
    // Room for a left and a right float per frame. The braces widen the count to size_t before it
    // is multiplied.
    std::vector<float> frames(std::size_t{synth::SONG_FRAMES} * 2);
    // The whole song is asked for in one call, and a short count stops the test before the buffer
    // is compared.
    ASSERT_EQ(synth::synth_render_next(*machine, frames.data(), synth::SONG_FRAMES), synth::SONG_FRAMES);
    // The bytes are compared rather than the float values, so even a zero of the other sign counts
    // as a difference. Sample data starts right after the 58-byte header.
    EXPECT_EQ(std::memcmp(wav.data() + 58, frames.data(), data_bytes), 0);
}

}  // namespace
