// intro-capture song-picture: the lanes come from the sequencer, the command
// line is checked, and the picture is the same at every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "synth/synth.h"
#include "tests/capture/capture_process.h"
#include "capture/pictures/song_picture.h"

namespace {

using namespace capture_test;

// Assembles four bytes with the most significant first: 00 00 01 F4 gives 1 * 256 + 244 = 500. The
// cast to unsigned char matters where char is signed, since a byte of 0x80 or more would otherwise
// widen to a negative number and set the upper bits. Nothing here checks the length, so the caller
// must make sure that at + 4 bytes exist.
std::uint32_t big_endian_32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

TEST(SongPicture, LanesShowWhenEachVoiceHoldsWhichNotes) {
    // One column per tick: column c is tick c.
    const capture::SongSurvey survey = capture::survey_song(synth::SONG_TICKS);
    struct Voice {
        int first_tick;  // of its first note-on
        int lowest, highest;
    };
    // What the song's patterns and lists say.
    const Voice voices[synth::VOICE_COUNT] = {
        {256, 31, 93}, {0, 45, 60}, {128, 31, 55}, {128, 48, 60}, {388, 48, 60}, {390, 31, 40}, {1022, 69, 69},
    };
    for (int v = 0; v < synth::VOICE_COUNT; ++v) {
        SCOPED_TRACE(testing::Message() << "voice " << v);
        // The starting values lie outside the notes 0 to 127, so the first note found replaces
        // both bounds. A voice that never sounds keeps first at -1 and fails below.
        int first = -1, lowest = 128, highest = -1;
        for (int tick = 0; tick < int(synth::SONG_TICKS); ++tick) {
            const capture::NoteSet& notes = survey.notes_of(tick, v);
            if (notes.none()) continue;
            if (first < 0) first = tick;
            for (int note = 0; note < 128; ++note) {
                if (notes[std::size_t(note)]) {
                    lowest = std::min(lowest, note);
                    highest = std::max(highest, note);
                }
            }
        }
        EXPECT_EQ(first, voices[v].first_tick);
        EXPECT_EQ(lowest, voices[v].lowest);
        EXPECT_EQ(highest, voices[v].highest);
    }
}

class SongPictureCommand : public ScratchTest {
protected:
    SongPictureCommand() : ScratchTest("song-picture-test") {}
    // The base class runs first, because root is read right after it. With an empty root no folder
    // is made and pictures stays an empty path.
    void SetUp() override {
        ScratchTest::SetUp();
        if (!root.empty()) pictures = fresh_folder("pictures");
    }

    // Relative names such as a.png are resolved in the pictures folder, which is what lets a test
    // look there for anything a command wrote.
    Launch in_pictures() const {
        Launch launch;
        launch.working = pictures;
        return launch;
    }

    fs::path pictures;
};

TEST_F(SongPictureCommand, BadCommandLinesSayWhatIsWrongAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The sizes miss the limits by one: 399 under 400, 359 under 360 and 8193 over 8192.
    const Case cases[] = {
        {{"song-picture"}, "missing the output file OUT.png"},
        {{"song-picture", "a.png", "b.png"}, "too many arguments"},
        {{"song-picture", "a.png", "--size", "399x360"}, "the size must be WIDTHxHEIGHT from 400x360 to 8192x8192"},
        {{"song-picture", "a.png", "--size", "1600x359"}, "not '1600x359'"},
        {{"song-picture", "a.png", "--size", "8193x640"}, "not '8193x640'"},
        {{"song-picture", "a.png", "--size", "wide"}, "not 'wide'"},
        {{"song-picture", "a.png", "--fps", "5"}, "unknown option '--fps'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Finished run = run_capture(c.args, logs, in_pictures());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: intro-capture song-picture OUT.png"), std::string::npos) << run.err;
        // The cases share one folder, so a file left by one case would also fail the ones after
        // it.
        EXPECT_TRUE(fs::is_empty(pictures));
    }
}

TEST_F(SongPictureCommand, WritesTheSamePictureAtEveryRun) {
    std::string runs[2];
    for (std::string& picture : runs) {
        const Finished run = run_capture({"song-picture", "--size", "500x400", "song.png"}, logs, in_pictures());
        ASSERT_EQ(run.status, 0) << run.err;
        // Both runs write to the same name, so the bytes are kept in memory before the next run
        // replaces the file.
        picture = read_file(pictures / "song.png");
    }
    // The reads below reach byte 23. This has to be an ASSERT, as going on with a shorter file
    // would index past its end.
    ASSERT_GT(runs[0].size(), 24u);
    EXPECT_EQ(runs[0].substr(1, 3), "PNG");
    // A PNG begins with an 8-byte signature, then the header chunk's length and type at 4 bytes
    // each, which puts the width at byte 16 and the height at 20.
    EXPECT_EQ(big_endian_32(runs[0], 16), 500u);
    EXPECT_EQ(big_endian_32(runs[0], 20), 400u);
    EXPECT_TRUE(runs[0] == runs[1]) << "the two runs differ";
}

}  // namespace
