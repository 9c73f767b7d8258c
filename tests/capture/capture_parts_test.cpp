// A video made in parts and joined: the parts' records and whether parts
// make one video (plain logic), then intro-capture run as a user runs it:
// parts joined equal to one run, joins refused with the parts or frames at
// fault named, the archival options in the decoded stream, and motion blur.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "capture/parts/part_plan.h"
#include "capture/parts/part_record.h"
#include "capture/video/video_capture.h"
#include "render/supersample.h"
#include "synth/song.h"
#include "synth/synth.h"
#include "tests/capture/capture_process.h"
#include "tests/capture/scene_pictures.h"

namespace {

using namespace capture_test;

// A record of frames `first` to `first + count - 1` of `total`.
capture::PartRecord record_of(std::uint32_t first, std::uint32_t count, std::uint32_t total = 120) {
    capture::PartRecord record;
    // These keys are the ones the plan test swaps values under. Every record made here shares the
    // same values, so two records differ only in their frames unless a test changes a setting.
    record.settings = {{"build", std::string(32, 'b')}, {"encoder", "ffmpeg version 5.1"},
                       {"canary", std::string(32, 'c')}, {"fps", "60"}, {"size", "64x36"}};
    record.renderer = "llvmpipe";
    record.host = "node1";
    record.first_frame = first;
    record.frame_count = count;
    record.total_frames = total;
    record.file_bytes = 1234;
    record.file_md5 = std::string(32, 'f');
    // Each digest has 32 characters and ends in the frame's place within the part, modulo 10: a
    // record from frame 30 gives frames 30, 31 and 32 the endings 0, 1 and 2.
    for (std::uint32_t i = 0; i < count; ++i) record.frame_md5.push_back(std::string(31, 'a') + char('0' + i % 10));
    return record;
}

// Writes a record as text and reads it back field by field, then damages that same text in one way
// at a time and expects the reader to name the damage.
TEST(PartRecord, ReadsWhatItWritesAndRefusesWhatItDidNot) {
    const capture::PartRecord written = record_of(30, 3);
    const std::string text = capture::part_record_text(written);
    capture::PartRecord read;
    std::string error;
    ASSERT_TRUE(capture::read_part_record(text, read, error)) << error;
    EXPECT_EQ(read.settings, written.settings);
    EXPECT_EQ(read.renderer, "llvmpipe");
    EXPECT_EQ(read.host, "node1");
    EXPECT_EQ(read.first_frame, 30u);
    EXPECT_EQ(read.frame_count, 3u);
    EXPECT_EQ(read.total_frames, 120u);
    EXPECT_EQ(read.file_bytes, 1234);
    EXPECT_EQ(read.file_md5, written.file_md5);
    EXPECT_EQ(read.frame_md5, written.frame_md5);
    // The last frame is counted in: 30 + 3 - 1 = 32.
    EXPECT_NE(text.find("frames: 30 to 32 of 120\n"), std::string::npos) << text;

    // Changes only the first occurrence in a copy of the text. `from` must be in the text:
    // otherwise find gives npos and replace throws std::out_of_range.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // Frames count from 0, so "30 to 32 of 32" is out of range: the last frame of 32 is 31.
    // Cutting the text at "frame 32" leaves the digests of 30 and 31 under a header that promises
    // three.
    const struct {
        std::string text;
        const char* message;
    } broken[] = {
        {"", "empty"},
        {replaced("intro-capture part 1", "intro-capture part 2"), "line 1: not a part's record"},
        {text.substr(0, text.size() - 1), "ends without its last line's end (cut short?)"},
        {text.substr(0, text.rfind("frame 32")), "the digests of 2 of its 3 frames (cut short?)"},
        {replaced("frame 31", "frame 33"), "a frame out of its place ('frame 33')"},
        {replaced("frames: 30 to 32 of 120", "frames: 30 to 32 of 32"), "not 'FIRST to LAST of TOTAL' frames"},
        {replaced("canary: ", "canary "), "not 'name: value'"},
        {replaced("renderer: ", "build: again\nrenderer: "), "'build' a second time"},
        {replaced("file: 1234 bytes", "file: many bytes"), "not 'BYTES bytes, md5 DIGEST'"},
        {replaced("canary: ", "kanary: "), "no 'canary' line"},
    };
    // `read` and `error` are reused from case to case. The messages all differ, so text left over
    // from an earlier case cannot satisfy a later one.
    for (const auto& c : broken) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(capture::read_part_record(c.text, read, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Hands check_parts lists of parts held in memory, with no files behind them; an empty answer
// means that the parts join, any other text is the reason they do not.
TEST(PartPlan, JoinsOnlyPartsThatMakeOneVideo) {
    // The first member carries its own quotes, because the expected refusals show parts as 'a' or
    // 'b'.
    const auto part = [](const char* name, std::uint32_t first, std::uint32_t count) {
        return capture::NamedPart{std::string("'") + name + "'", name, record_of(first, count)};
    };
    // Takes the part by value and returns the changed copy, so a to d stay as they are for the
    // other cases. A key the record does not have changes nothing.
    const auto with = [](capture::NamedPart named, const std::string& key, const std::string& value) {
        for (auto& [name, setting] : named.record.settings)
            if (name == key) setting = value;
        return named;
    };
    // Four parts of 30 frames cover 0 to 119, the whole of the 120 that record_of gives as the
    // total.
    const capture::NamedPart a = part("a", 0, 30), b = part("b", 30, 30), c = part("c", 60, 30), d = part("d", 90, 30);
    // The times are those at which the first and last frames named are shown, at 60 fps: frame 60
    // is at 1.000 s and frame 89 at 89 / 60 = 1.483 s, not at the 1.500 s where the gap ends. Part
    // x holds frames 50 to 69 and so meets both b and c; the refusal expected is the one for the
    // earlier pair, b and x.
    const struct {
        const char* what;
        std::vector<capture::NamedPart> parts;
        std::string refusal;  // "" when they join
    } cases[] = {
        {"every frame once, in any order", {c, a, d, b}, ""},
        {"one part of the whole", {part("whole", 0, 120)}, ""},
        {"a part missing", {a, b, d}, "frames 60 to 89 (1.000 s to 1.483 s) are in no part"},
        {"the first missing", {b, c, d}, "frames 0 to 29 (0.000 s to 0.483 s) are in no part"},
        {"the end missing", {a, b, part("c", 60, 59)}, "frame 119 (at 1.983 s) is in no part"},
        {"a part twice", {a, b, b, c, d}, "'b' and 'b' hold the same frames 30 to 59 (0.500 s to 0.983 s): a part is "
                                         "given twice"},
        {"parts that overlap", {a, b, part("x", 50, 20), c, d},
         "frames 50 to 59 (0.833 s to 0.983 s) are in both 'b' and 'x': the parts overlap"},
        {"another option", {a, b, with(c, "size", "128x72"), d},
         "'c' was made with --size 128x72, 'a' with --size 64x36: every part needs the same options"},
        {"another canary", {a, with(b, "canary", std::string(32, 'd')), c, d},
         "'b' was drawn on a host that draws the scene differently (host 'node1', llvmpipe: canary ddd"},
        {"another build", {a, b, c, with(d, "build", std::string(32, 'e'))},
         "'d' was made by another build of intro-capture (eeee"},
        {"another encoder", {a, b, c, with(d, "encoder", "ffmpeg version 6.0")},
         "'d' was encoded by 'ffmpeg version 6.0', 'a' by 'ffmpeg version 5.1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The check works on a copy, so the table's own list keeps the order it was written in.
        std::vector<capture::NamedPart> parts = c.parts;
        const std::string refusal = capture::check_parts(parts, {0, 60});
        // The empty refusal needs a comparison of its own: searching for "" succeeds in any
        // string, so the find below would accept a refusal here.
        if (c.refusal.empty()) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        }
    }
}

// Sub-frames over the shutter, on whole milliseconds; one sub-frame is the
// frame's own time.
TEST(Exposure, SubFramesSpreadOverTheShutterOnWholeMilliseconds) {
    struct Case {
        int fps, blur, shutter;
        long long from_microseconds;
        std::uint32_t frame;
        std::vector<std::int32_t> times;
    };
    // The shutter is open for shutter / 360 of a frame, and the sub-frames divide that time evenly
    // from the frame's start. At 30 fps and 90 degrees it is open 33.333 / 4 = 8.333 ms, so three
    // sub-frames are 2.778 ms apart; frame 3 starts at 100 ms and gives 100, 102.778 and 105.556,
    // rounded to 100, 103 and 106.
    const Case cases[] = {
        {60, 1, 180, 0, 1, {17}},
        {60, 4, 180, 0, 0, {0, 2, 4, 6}},
        // 16.667 + i x 2.083: 16.667, 18.75, 20.833, 22.917
        {60, 4, 180, 0, 1, {17, 19, 21, 23}},
        {60, 8, 180, 33000000, 1, {33017, 33018, 33019, 33020, 33021, 33022, 33023, 33024}},
        // 0.5 and 21.33: halves go up
        {24, 2, 360, 500, 0, {1, 21}},
        {30, 3, 90, 0, 3, {100, 103, 106}},
    };
    for (const Case& c : cases) {
        capture::VideoRequest request;
        request.fps = c.fps;
        request.motion_blur = c.blur;
        request.shutter_degrees = c.shutter;
        request.from_microseconds = c.from_microseconds;
        // The function gets a bare pointer, so the vector must already have room for one time per
        // sub-frame.
        std::vector<std::int32_t> times(static_cast<std::size_t>(c.blur));
        capture::exposure_milliseconds(request, c.frame, times.data());
        EXPECT_EQ(times, c.times) << c.fps << " fps, " << c.blur << " sub-frames, frame " << c.frame;
        // Without blur the exposure must fall on the very millisecond that
        // video_frame_milliseconds gives for the frame.
        if (c.blur == 1) {
            EXPECT_EQ(times[0], capture::video_frame_milliseconds(request, c.frame));
        }
    }
    // The limit is the number of whole milliseconds the shutter is open, kept between 1 and 64. At
    // 60 fps and 180 degrees that is 8.33 ms, so 8; at 240 fps and 30 degrees it is 0.35 ms,
    // raised to 1; at 1 fps and 360 degrees it is 1000 ms, cut to 64.
    EXPECT_EQ(capture::max_motion_blur(60, 180), 8);
    EXPECT_EQ(capture::max_motion_blur(24, 180), 20);
    EXPECT_EQ(capture::max_motion_blur(60, 360), 16);
    EXPECT_EQ(capture::max_motion_blur(240, 30), 1);
    EXPECT_EQ(capture::max_motion_blur(1, 360), 64);
}

// A newline at the end of the text adds no empty line after it, and an empty text gives no lines,
// so the result's size is the number of lines printed.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The md5 of each decoded frame as 8-bit RGBA, in order.
std::vector<std::string> decoded_digests(const fs::path& video) {
    std::vector<std::string> digests;
    for (const std::string& line :
         lines_of(output_of("ffmpeg -v error -nostdin -i '" + video.string() + "' -map 0:v -f framemd5 -pix_fmt rgba -"))) {
        // framemd5 opens with header lines that start with '#'; the others each describe one frame
        // and end in its digest, after the last space.
        if (line.empty() || line[0] == '#') continue;
        digests.push_back(line.substr(line.rfind(' ') + 1));
    }
    return digests;
}

// The digests a record keeps of its frames.
std::vector<std::string> recorded_digests(const fs::path& record) {
    std::vector<std::string> digests;
    for (const std::string& line : lines_of(read_file(record))) {
        // The space after "frame" keeps the "frames: FIRST to LAST" line out.
        if (line.rfind("frame ", 0) == 0) digests.push_back(line.substr(line.find(": ") + 2));
    }
    return digests;
}

// The decoded sound as interleaved stereo floats.
std::vector<float> decoded_sound(const fs::path& video) {
    const std::string bytes =
        output_of("ffmpeg -v error -nostdin -i '" + video.string() + "' -map 0:a -f f32le -ac 2 -ar 44100 -");
    // Four bytes make one sample, and the left and right samples take turns, so a stereo frame is
    // two elements. The bytes are copied as they are, which needs a host whose floats are
    // little-endian like f32le.
    std::vector<float> sound(bytes.size() / 4);
    std::memcpy(sound.data(), bytes.data(), sound.size() * 4);
    return sound;
}

std::string probe(const fs::path& video, const std::string& entries) {
    // With p=0 the csv output leaves out the section names, so a line holds only the values asked
    // for, separated by commas.
    return output_of("ffprobe -v error " + entries + " -of csv=p=0 '" + video.string() + "'");
}

// The part's line `key: ...` set to `key: value`.
void set_record_line(const fs::path& record, const std::string& key, const std::string& value) {
    std::string text = read_file(record);
    // Searching with the newline in front finds the key only at the start of a line, and the + 1
    // steps past that newline. The key must be in the record, below its first line: npos + 1 is 0,
    // which would overwrite the first line instead.
    const auto at = text.find("\n" + key + ": ") + 1;
    text.replace(at, text.find('\n', at) - at, key + ": " + value);
    // The stream is a temporary, closed at the end of this statement, so the new text is in the
    // file before a join reads it.
    std::ofstream(record, std::ios::binary | std::ios::trunc) << text;
}

// What every capture of these tests shares: 2 s at 64x36 and 60 fps.
const std::vector<std::string> SMALL = {"--to", "2", "--size", "64x36"};

// `args` is a copy, so SMALL and the tables' lists are left as they are and calls can be nested.
std::vector<std::string> plus(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

class CaptureParts : public ScratchTest {
protected:
    CaptureParts() : ScratchTest("capture-parts-test") {}

    // Relative names in `args` are resolved in `working`. Every run writes to the same two log
    // files, emptied at its start; their text is already in the returned Finished, so earlier
    // results stay valid.
    Finished capture(const std::vector<std::string>& args, const fs::path& working) const {
        Launch launch;
        launch.working = working;
        return run_capture(args, logs, launch);
    }

    // Parts 1 to 4 of 4 in `folder`, with `options`.
    void make_parts(const fs::path& folder, const std::vector<std::string>& options) const {
        // The 120 frames of SMALL split into 30 for each part: p1.nut holds 0 to 29 and p4.nut 90
        // to 119. A failed ASSERT leaves only this function, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        for (int k = 1; k <= 4; ++k) {
            const std::string name = "p" + std::to_string(k) + ".nut";
            const Finished run =
                capture(plus(plus({"video", name, "--part", std::to_string(k) + "/4"}, SMALL), options), folder);
            ASSERT_EQ(run.status, 0) << run.err;
        }
    }
};

TEST_F(CaptureParts, JoinedPartsAreTheCaptureOfOneRun) {
    // Lossless: the joined frames are those of one run, and those the
    // parts' records say were drawn; the song is under them, exactly.
    const fs::path lossless = fresh_folder("lossless");
    ASSERT_NO_FATAL_FAILURE(make_parts(lossless, {"--codec", "ffv1"}));
    // The single run goes to the root folder, outside the folder of parts that the join is given.
    ASSERT_EQ(capture(plus({"video", "whole.mkv", "--codec", "ffv1"}, SMALL), root).status, 0);
    // Here the join gets a folder instead of names and has to find the four parts in it; its
    // output goes one level up, beside whole.mkv.
    const Finished joined = capture({"join", "../joined.mkv", "."}, lossless);
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_NE(joined.out.find("4 parts joined, 120 frames of 64x36 at 60 fps, 0 s to 2 s, FFV1 (lossless) and "
                              "FLAC (the pictures copied)"),
              std::string::npos)
        << joined.out;
    const std::vector<std::string> one_run = decoded_digests(root / "whole.mkv");
    // Digests come back empty when ffmpeg fails, and two empty lists are equal. The count rules
    // that out before the comparisons.
    ASSERT_EQ(one_run.size(), 120u);
    EXPECT_EQ(decoded_digests(root / "joined.mkv"), one_run);
    std::vector<std::string> recorded;
    // Going through the parts by number puts their digests in frame order, 30 from each.
    for (int k = 1; k <= 4; ++k) {
        const std::vector<std::string> part = recorded_digests(lossless / ("p" + std::to_string(k) + ".nut.sidecar"));
        recorded.insert(recorded.end(), part.begin(), part.end());
    }
    EXPECT_EQ(recorded, one_run) << "each frame as drawn";
    const std::vector<float> sound = decoded_sound(root / "joined.mkv");
    // Two seconds at 44100 Hz are 88200 frames of two samples. The equal length also keeps the
    // loop below inside `song`.
    ASSERT_EQ(sound.size(), 2u * 88200);
    std::vector<float> song(std::size_t{synth::SONG_FRAMES} * 2);
    auto machine = std::make_unique<synth::Synth>();
    ASSERT_TRUE(synth::synth_load(*machine, synth::builtin_song));
    // Only the first 88200 frames are rendered, the two seconds the video covers, though the
    // buffer has room for SONG_FRAMES.
    synth::synth_render_next(*machine, song.data(), 88200);
    float worst = 0;
    for (std::size_t i = 0; i < sound.size(); ++i) worst = std::max(worst, std::abs(sound[i] - song[i]));
    // 1 / 2^23, about 0.00000012, is one step of a signed 24-bit sample, so the largest difference
    // allowed is a single step.
    EXPECT_LE(worst, 1.0f / (1 << 23)) << "the song's samples in 24 bits";
    EXPECT_EQ(sound, decoded_sound(root / "whole.mkv"));
    // The host's canary, as canary says it, is the one each part recorded.
    const Finished canary = capture({"canary", "--size", "64x36"}, root);
    ASSERT_EQ(canary.status, 0) << canary.err;
    // The canary is on the third line of output. at() throws if there are fewer lines, where []
    // would read past the end.
    const std::string canary_line = lines_of(canary.out).at(2);
    EXPECT_EQ(canary_line.rfind("canary: ", 0), 0u) << canary.out;
    // The newlines on both sides make the whole line match, not just a piece of a longer one.
    EXPECT_NE(read_file(lossless / "p3.nut.sidecar").find("\n" + canary_line + "\n"), std::string::npos);

    // Lossy: every frame at its time, the parts' own frames in order, each
    // part starting on a key frame; the sound the song's length.
    const fs::path lossy = fresh_folder("lossy");
    ASSERT_NO_FATAL_FAILURE(make_parts(lossy, {}));
    // The parts are named out of order on purpose: the join has to order them by their frames, not
    // by the command line.
    ASSERT_EQ(capture({"join", "joined.mp4", "p4.nut", "p2.nut", "p1.nut", "p3.nut"}, lossy).status, 0);
    std::vector<std::string> parts;
    for (int k = 1; k <= 4; ++k) {
        const fs::path part = lossy / ("p" + std::to_string(k) + ".nut");
        const std::vector<std::string> digests = decoded_digests(part);
        EXPECT_EQ(digests.size(), 30u);
        parts.insert(parts.end(), digests.begin(), digests.end());
        // "%+#1" makes ffprobe read one packet only, the part's first, and a K in its flags marks
        // a key frame. Whatever follows the first two characters is dropped.
        EXPECT_EQ(probe(part, "-select_streams v -read_intervals %+#1 -show_entries packet=flags").substr(0, 2), "K_")
            << part;
        // Comparing the whole output also shows that the part has just one stream.
        EXPECT_EQ(probe(part, "-show_entries stream=codec_type"), "video\n") << "no sound in a part";
    }
    const fs::path mp4 = lossy / "joined.mp4";
    // Equal digests show that the pictures were carried over as encoded: encoding them a second
    // time with loss would alter the decoded frames.
    EXPECT_EQ(decoded_digests(mp4), parts);
    const std::vector<std::string> times = lines_of(probe(mp4, "-select_streams v -show_entries packet=pts_time"));
    ASSERT_EQ(times.size(), 120u);
    // Packets are listed in file order, so these rising times also show that they are stored in
    // the order they are shown. Frame 1 is expected at 0.016667 and frame 60 at 1.000000.
    for (std::size_t k = 0; k < times.size(); ++k) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.6f", k / 60.0);
        EXPECT_EQ(times[k], expected) << "frame " << k;
    }
    const std::size_t sound_frames = decoded_sound(mp4).size() / 2;
    // The sizes are unsigned, so the smaller is taken from the larger; the other way round would
    // wrap to a huge number. An AAC frame holds 1024 samples per channel, about 23 ms at 44100 Hz.
    EXPECT_LE(sound_frames > 88200 ? sound_frames - 88200 : 88200 - sound_frames, 1024u) << "within one AAC frame";
}

// Makes one good set of parts, then gives each case its own copy with one thing wrong, and expects
// a refusal that names the fault and leaves the folder as it was.
TEST_F(CaptureParts, AJoinIsRefusedUnlessThePartsMakeOneVideo) {
    const fs::path made = fresh_folder("made");
    ASSERT_NO_FATAL_FAILURE(make_parts(made, {"--codec", "ffv1"}));
    // Two more parts for the cases to choose from. overlap.nut shares frames 50 to 59 with p2.nut
    // and 60 to 69 with p3.nut; blurred.nut holds exactly the frames of p2.nut, so that only its
    // motion blur stands in the way of a join.
    for (const auto& [name, options] : std::map<std::string, std::vector<std::string>>{
             {"overlap.nut", {"--frames", "50-69", "--codec", "ffv1"}},
             {"blurred.nut", {"--frames", "30-59", "--codec", "ffv1", "--motion-blur", "2"}}}) {
        ASSERT_EQ(capture(plus(plus({"video", name}, SMALL), options), made).status, 0);
    }
    // `change` damages the copied files before the join; a null one leaves them as they were
    // copied.
    struct Case {
        const char* what;
        std::vector<std::string> parts;  // copied from `made`
        std::function<void(const fs::path&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"a part missing", {"p1.nut", "p2.nut", "p4.nut"}, nullptr,
         "frames 60 to 89 (1.000 s to 1.483 s) are in no part"},
        {"a part twice", {"p1.nut", "p2.nut", "p2.nut", "p3.nut", "p4.nut"}, nullptr, "a part is given twice"},
        {"overlapping parts", {"p1.nut", "p2.nut", "overlap.nut", "p3.nut", "p4.nut"}, nullptr,
         "frames 50 to 59 (0.833 s to 0.983 s) are in both 'p2.nut' and 'overlap.nut'"},
        {"other options", {"p1.nut", "blurred.nut", "p3.nut", "p4.nut"}, nullptr,
         "'blurred.nut' was made with --motion-blur 2, 'p1.nut' with --motion-blur 1"},
        {"another canary", {"p1.nut", "p2.nut", "p3.nut", "p4.nut"},
         [](const fs::path& at) { set_record_line(at / "p3.nut.sidecar", "canary", std::string(32, '0')); },
         "'p3.nut' was drawn on a host that draws the scene differently"},
        {"a truncated part", {"p1.nut", "p2.nut", "p3.nut", "p4.nut"},
         [](const fs::path& at) { fs::resize_file(at / "p2.nut", fs::file_size(at / "p2.nut") / 2); },
         "'p2.nut' is not the file its record describes"},
        {"another program version", {"p1.nut", "p2.nut", "p3.nut", "p4.nut"},
         [](const fs::path& at) { set_record_line(at / "p4.nut.sidecar", "build", std::string(32, '1')); },
         "'p4.nut' was made by another build of intro-capture"},
        {"a part without its record", {"p1.nut", "p2.nut", "p3.nut", "p4.nut"},
         [](const fs::path& at) { fs::remove(at / "p1.nut.sidecar"); },
         "cannot read the record of 'p1.nut', 'p1.nut.sidecar': No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps the damage out of `made`, which later cases copy from.
        // The spaces in its name do no harm, as the program is started without a shell.
        const fs::path at = fresh_folder(std::string("refused-") + c.what);
        for (const std::string& part : c.parts) {
            // A part travels with its record. skip_existing is there for the case that lists
            // p2.nut twice: without it the second copy would throw because the file exists.
            for (const std::string& file : {part, part + ".sidecar"})
                fs::copy_file(made / file, at / file, fs::copy_options::skip_existing);
        }
        if (c.change) c.change(at);
        // A file already stands where the output would go, so the test can tell that a refused
        // join neither replaces nor removes it.
        std::ofstream(at / "joined.mkv") << "earlier";
        // Listed after the damage and after joined.mkv is made, so any difference comes from the
        // join. The logs are in a folder of their own and do not show up here.
        const std::vector<std::string> before = sorted_names_under(at);
        const Finished run = capture(plus({"join", "joined.mkv"}, c.parts), at);
        EXPECT_EQ(run.status, 1);
        // rfind with position 0 looks only at the start, so the message has to begin with these
        // words.
        EXPECT_EQ(run.err.rfind("intro-capture join: cannot ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(sorted_names_under(at), before) << "nothing written";
        EXPECT_EQ(read_file(at / "joined.mkv"), "earlier");
    }
}

TEST_F(CaptureParts, ChromaDepthAndLosslessShowInTheDecodedStream) {
    const struct {
        std::vector<std::string> options;
        const char* stream;  // codec, profile, pixel format
    } cases[] = {
        {{}, "h264,Constrained Baseline,yuv420p"},
        {{"--chroma", "444"}, "h264,High 4:4:4 Predictive,yuv444p"},
        {{"--depth", "10"}, "h264,High 10,yuv420p10le"},
        {{"--chroma", "444", "--depth", "10"}, "h264,High 4:4:4 Predictive,yuv444p10le"},
        {{"--codec", "ffv1"}, "ffv1,unknown,bgra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stream);
        // Every case writes to the same v.mkv. The check of the status comes before the probe, so
        // a failed run is not judged by the stream of the case before it.
        const Finished run =
            capture(plus({"video", "v.mkv", "--to", "0.1", "--size", "64x36"}, c.options), root);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(probe(root / "v.mkv", "-select_streams v -show_entries stream=codec_name,profile,pix_fmt"),
                  std::string(c.stream) + "\n");
    }
}

// A blurred frame is its sub-frames, each drawn alone, averaged as light;
// a video's blurred frame is the frame command's at its time.
TEST_F(CaptureParts, AMotionBlurredFrameIsTheAverageOfItsSubFramesDrawnAlone) {
    // Compares three ways to the same picture: the frame command with blur, an average made here
    // from four separate sharp frames, and a frame decoded from a blurred video.
    ASSERT_EQ(capture({"frame", "33017", "blurred.png", "--size", "64x36", "--motion-blur", "4"}, root).status, 0);
    render::SampleSums sums;
    render::sample_sums_start(sums, 64, 36);
    // At 60 fps a 180 degree shutter is open 8.33 ms: 0, 2.08, 4.17, 6.25.
    for (const int offset : {0, 2, 4, 6}) {
        const std::string name = "sub" + std::to_string(offset) + ".png";
        // Each sub-frame comes from a run of its own without blur, at 33017, 33019, 33021 and
        // 33023 ms.
        ASSERT_EQ(capture({"frame", std::to_string(33017 + offset), name, "--size", "64x36"}, root).status, 0);
        Image sub;
        ASSERT_TRUE(read_png(root / name, sub));
        render::sample_sums_add(sums, sub.rgba.data());
    }
    // The average is written through a plain pointer, so the picture gets its full 64 x 36 x 4 =
    // 9216 bytes first.
    Image average{64, 36, std::vector<std::uint8_t>(64 * 36 * 4)};
    render::sample_sums_average(sums, average.rgba.data());
    Image blurred;
    ASSERT_TRUE(read_png(root / "blurred.png", blurred));
    // The match is exact, byte for byte, so a change to how the sums are rounded has to reach the
    // program and this test alike.
    EXPECT_EQ(blurred.rgba, average.rgba);
    Image sharp;
    ASSERT_TRUE(read_png(root / "sub0.png", sharp));
    // In a scene that stands still, the average would equal any one sub-frame and the check above
    // would prove nothing; this makes sure that something moves.
    EXPECT_NE(blurred.rgba, sharp.rgba) << "the sub-frames differ";

    // Frame 1 of a video from 33 s shows 33.0167 s.
    ASSERT_EQ(capture({"video", "blurred.mkv", "--from", "33", "--to", "33.03", "--size", "64x36", "--codec", "ffv1",
                       "--motion-blur", "4"},
                      root)
                  .status,
              0);
    const std::string frames = output_of("ffmpeg -v error -nostdin -i '" + (root / "blurred.mkv").string() +
                                         "' -map 0:v -f rawvideo -pix_fmt rgba -");
    // Only frames 0 and 1, at 33.000 s and 33.0167 s, start before 33.03 s; frame 2 would be at
    // 33.0333 s. That makes two pictures of 9216 bytes.
    ASSERT_EQ(frames.size(), 2u * 64 * 36 * 4);
    // Skips the 9216 bytes of frame 0. Frame 1 starts at 33016.667 ms with sub-frames 2.083 ms
    // apart, which round to 33017, 33019, 33021 and 33023, the times drawn one by one above.
    EXPECT_EQ(std::vector<std::uint8_t>(frames.begin() + 64 * 36 * 4, frames.end()), blurred.rgba);
}

}  // namespace
