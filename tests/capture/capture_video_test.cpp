// intro-capture video and sheet, run as a user runs them: command lines,
// picture and sound in step in the decoded video, and every way a capture
// can fail or be stopped leaving nothing behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <sstream>
#include <sys/mount.h>

#include "pictures/font.h"
#include "synth/song.h"
#include "synth/synth.h"
#include "tests/capture/capture_process.h"
#include "tests/capture/scene_pictures.h"

namespace {

using namespace capture_test;

// PATH as the test was started with, and the real encoder found on it.
const std::string ORIGINAL_PATH = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";

std::string real_encoder() {
    std::size_t start = 0;
    while (start <= ORIGINAL_PATH.size()) {
        std::size_t end = ORIGINAL_PATH.find(':', start);
        if (end == std::string::npos) end = ORIGINAL_PATH.size();
        const fs::path candidate = fs::path(ORIGINAL_PATH.substr(start, end - start)) / "ffmpeg";
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return "";
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class CaptureVideo : public ScratchTest {
protected:
    CaptureVideo() : ScratchTest("capture-video-test") {}
    void SetUp() override {
        setenv("PATH", ORIGINAL_PATH.c_str(), 1);
        ScratchTest::SetUp();
        if (root.empty()) return;
        work = fresh_folder("work");
        bin = fresh_folder("bin");
    }
    void TearDown() override {
        setenv("PATH", ORIGINAL_PATH.c_str(), 1);
        ScratchTest::TearDown();
    }

    // An encoder of the test's own, found first on PATH: a shell script,
    // or any bytes in an executable file.
    void put_encoder(const std::string& script) const { put_encoder_file("#!/bin/sh\n" + script + "\n"); }
    void put_encoder_file(const std::string& content) const {
        const fs::path program = bin / "ffmpeg";
        std::ofstream(program, std::ios::binary | std::ios::trunc) << content;
        fs::permissions(program, fs::perms::owner_all);
        setenv("PATH", (bin.string() + ":" + ORIGINAL_PATH).c_str(), 1);
    }

    Finished capture(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) const {
        Launch launch;
        launch.working = work;
        launch.environment = environment;
        return run_capture(args, logs, launch);
    }

    fs::path work;  // where captures run and write; nothing else is in it
    fs::path bin;
};

TEST_F(CaptureVideo, BadCommandLinesSayWhatIsWrongAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"video"}, "missing the output file OUT.mp4 or OUT.mkv"},
        {{"video", "a.mp4", "b.mp4"}, "too many arguments"},
        {{"video", "intro.avi"}, "must end in .mp4 (H.264 and AAC) or .mkv (H.264 or FFV1, and FLAC), not '.avi'"},
        {{"video", "intro"}, "'intro' does not say the format"},
        {{"video", "-"}, "'-' does not say the format"},
        {{"video", "-", "--format", "webm"}, "the format must be mp4 or mkv, not 'webm'"},
        {{"video", "intro.MKV", "--format", "MP4"}, "'intro.MKV' does not end in .mp4 as --format says"},
        {{"video", ""}, "an empty name is not a file name"},
        {{"video", "intro.mp4", "--format", "mkv"}, "'intro.mp4' does not end in .mkv as --format says"},
        {{"video", "intro.mp4", "--fps", "0"}, "the frame rate must be a whole number from 1 to 240, not '0'"},
        {{"video", "intro.mp4", "--fps", "241"}, "the frame rate must be a whole number"},
        {{"video", "intro.mp4", "--fps", "29.97"}, "the frame rate must be a whole number"},
        {{"video", "intro.mp4", "--size", "65x36"}, "each side even"},
        {{"video", "intro.mp4", "--size", "0x36"}, "each side even"},
        {{"video", "intro.mp4", "--size", "8194x36"}, "each side even"},
        {{"video", "intro.mp4", "--supersample", "5"}, "the supersampling must be a whole number from 1 to 4, not '5'"},
        {{"video", "intro.mp4", "--supersample", "0"}, "the supersampling must be a whole number"},
        {{"video", "intro.mp4", "--crf", "52"},
         "the quality (constant rate factor) must be a whole number from 0 to 51, not '52'"},
        {{"video", "intro.mp4", "--crf", "-1"}, "the quality (constant rate factor) must be a whole number"},
        {{"video", "intro.mp4", "--crf", "18.5"}, "the quality (constant rate factor) must be a whole number"},
        {{"video", "intro.mp4", "--from", "-1"}, "--from must be seconds from 0 to 2147483"},
        {{"video", "intro.mp4", "--from", "1e3"}, "--from must be seconds"},
        {{"video", "intro.mp4", "--from", "5."}, "--from must be seconds"},
        {{"video", "intro.mp4", "--to", "1.0000001"}, "--to must be seconds from 0 to 2147483 with at most six"},
        {{"video", "intro.mp4", "--to", "2147484"}, "--to must be seconds"},
        {{"video", "intro.mp4", "--from", "10", "--to", "10"}, "--from (10 s) must come before --to (10 s)"},
        {{"video", "intro.mp4", "--from", "200"}, "before --to (165.712834 s), which is the song's end unless given"},
        {{"video", "intro.mp4", "--speed", "2"}, "unknown option '--speed'"},
        // Parts, archival quality and motion blur.
        {{"video", "p.nut"}, "a .nut file is a part of a video: give --part K/N or --frames A-B"},
        {{"video", "p.mkv", "--part", "1/4"}, "a part is written as NUT, a file with its record beside it"},
        {{"video", "-", "--part", "1/4"}, "name it PART.nut, not '-'"},
        {{"video", "p.nut", "--part", "5/4"}, "the part must be K/N, the K-th of N parts, 1 <= K <= N"},
        {{"video", "p.nut", "--part", "0/4"}, "the part must be K/N"},
        {{"video", "p.nut", "--part", "1/121", "--to", "2"}, "121 parts of 120 frames: at most one part a frame"},
        {{"video", "p.nut", "--frames", "10-120", "--to", "2"},
         "the frames must be A-B, from A to B of the range's frames 0 to 119, not '10-120'"},
        {{"video", "p.nut", "--frames", "20-10", "--to", "2"}, "the frames must be A-B"},
        {{"video", "p.nut", "--frames", "0-9", "--part", "1/2"}, "--part and --frames both say which frames"},
        {{"video", "intro.mp4", "--codec", "ffv1"}, "FFV1 is kept in Matroska: name the output OUT.mkv"},
        {{"video", "intro.mkv", "--codec", "vp9"}, "the codec must be h264 or ffv1, not 'vp9'"},
        {{"video", "intro.mkv", "--codec", "ffv1", "--crf", "0"}, "--crf is H.264's: FFV1 keeps every pixel"},
        {{"video", "intro.mkv", "--chroma", "422"}, "the chroma must be 420 or 444, not '422'"},
        {{"video", "intro.mkv", "--depth", "12"}, "the depth must be 8 or 10 bits, not '12'"},
        {{"video", "intro.mkv", "--motion-blur", "9"},
         "--motion-blur 9 at 60 fps with a 180 degree shutter: the shutter is open 8.33 ms and the scene changes "
         "once a millisecond, so at most 8 sub-frames differ"},
        {{"video", "intro.mkv", "--motion-blur", "21", "--fps", "24"}, "at most 20 sub-frames differ"},
        {{"video", "intro.mkv", "--motion-blur", "2", "--fps", "240", "--shutter", "30"},
         "the shutter is open 0.347 ms and the scene changes once a millisecond, so no two sub-frames differ"},
        {{"video", "intro.mkv", "--motion-blur", "65"}, "the motion blur (sub-frames a frame) must be a whole number"},
        {{"video", "intro.mkv", "--shutter", "361"}, "the shutter (degrees) must be a whole number from 1 to 360"},
        {{"join"}, "missing the output file OUT.mp4 or OUT.mkv and the parts"},
        {{"join", "out.mkv"}, "missing the parts (files PART.nut, or folders of them)"},
        {{"join", "out.webm", "p.nut"}, "must end in .mp4 (H.264 and AAC) or .mkv"},
        {{"join", "-", "p.nut"}, "'-' does not say the format"},
        {{"join", "out.mkv", "p.nut", "--fps", "30"}, "unknown option '--fps'"},
        {{"sheet"}, "missing the output file OUT.png"},
        {{"sheet", "a.png", "b.png"}, "too many arguments"},
        {{"sheet", "s.png", "--count", "0"}, "the count must be a whole number from 1 to 400, not '0'"},
        {{"sheet", "s.png", "--count", "401"}, "the count must be a whole number"},
        {{"sheet", "s.png", "--size", "4097x10"}, "each side from 1 to 4096"},
        {{"sheet", "s.png", "--count", "400", "--size", "4096x2304"}, "more than 16384 on a side"},
        {{"sheet", "s.png", "--columns", "3"}, "unknown option '--columns'"},
        {{"sheet", "s.png", "--supersample", "x"}, "the supersampling must be a whole number from 1 to 4, not 'x'"},
        {{"sheet", "s.png", "--crf", "20"}, "unknown option '--crf'"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args) joined += " [" + arg + "]";
        SCOPED_TRACE(joined);
        const Finished run = capture(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: intro-capture " + c.args[0]), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(fs::is_empty(work));
    }
    for (const char* command : {"video", "sheet"}) {
        const Finished help = capture({command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("usage: intro-capture ") + command, 0), 0u) << help.out;
    }
}

TEST_F(CaptureVideo, WithoutTheEncoderSaysHowToInstallItAndWritesNothing) {
    setenv("PATH", bin.c_str(), 1);  // a folder with no ffmpeg in it
    std::ofstream(work / "intro.mp4") << "earlier";
    const Finished run = capture({"video", "intro.mp4", "--to", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("'ffmpeg' is not installed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("apt-get install ffmpeg"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(work / "intro.mp4"), "earlier");
    EXPECT_EQ(names_in(work), std::set<std::string>{"intro.mp4"});
}

// A failing encoder, and one whose output runs out of room, to a file or a
// stream: the capture says why, stops, and leaves an earlier file as it was
// and nothing else. An encoder that ends well is not taken at its word: a
// file must hold what it should, a stream must have had bytes.
TEST_F(CaptureVideo, AFailingEncoderOrAFullDiskEndsTheCaptureWithNothingLeft) {
    const fs::path devices = root / "devices";
    fs::create_directory(devices);
    const fs::path full = memory_device("full", devices);
    // Reads every frame and all the sound, as an encoder does, and writes
    // nothing.
    const std::string reads_all = "cat <&3 >/dev/null & cat <&4 >/dev/null; wait";
    struct Case {
        const char* what;
        std::string encoder;  // the file standing in for ffmpeg, or "" for the real one
        std::string out;      // a file in the work folder, or a path, or - (standard output)
        std::vector<std::string> options;
        std::vector<std::string> environment;
        std::string message;
    };
    const Case cases[] = {
        {"an encoder that fails at once", "#!/bin/sh\necho 'no encoding today' >&2; exit 1\n", "intro.mp4", {}, {},
         "intro-capture video: the encoder 'ffmpeg' failed: no encoding today\n"},
        {"an encoder that fails after the first frames",
         "#!/bin/sh\nhead -c 20000 <&3 >/dev/null; echo 'gave up' >&2; exit 3\n", "intro.mkv", {}, {},
         "the encoder 'ffmpeg' failed: gave up\n"},
        {"an encoder that is killed", "#!/bin/sh\nkill -9 $$\n", "intro.mp4", {}, {}, "ended by signal 9"},
        {"an encoder that ends well at once", "#!/bin/sh\nexit 0\n", "intro.mp4", {}, {},
         "the encoder 'ffmpeg' ended before it had taken every frame\n"},
        {"an encoder that takes everything and writes nothing", "#!/bin/sh\n" + reads_all + "\n", "intro.mp4", {},
         {}, "the encoder 'ffmpeg' ended without writing anything\n"},
        {"the same, to a stream", "#!/bin/sh\n" + reads_all + "\n", "-", {"--format", "mkv"}, {},
         "the encoder 'ffmpeg' ended without writing anything\n"},
        {"an encoder that writes something else", "#!/bin/sh\n" + reads_all + "; echo not a video >&5\n",
         "intro.mkv", {}, {}, "what the encoder wrote does not read back as a video: the output: Invalid data"},
        {"an encoder that cannot be executed", std::string("\x7f" "ELF, or not quite"), "intro.mp4", {}, {},
         "cannot start the encoder 'ffmpeg' ('" + (bin / "ffmpeg").string() + "'): Exec format error\n"},
        {"an encoder whose interpreter is missing", "#!/nonexistent/sh\n", "intro.mp4", {}, {},
         "cannot start the encoder 'ffmpeg' ('" + (bin / "ffmpeg").string() + "'): No such file or directory\n"},
        {"an encoder that hangs", "#!/bin/sh\nexec sleep 600\n", "intro.mp4", {},
         {"INTRO_CAPTURE_ENCODER_TIMEOUT=3"},
         "intro-capture video: waiting for the encoder 'ffmpeg' (process "},
        {"an encoder that hangs, said", "#!/bin/sh\nexec sleep 600\n", "intro.mp4", {},
         {"INTRO_CAPTURE_ENCODER_TIMEOUT=3"},
         "intro-capture video: the encoder 'ffmpeg' made no progress for 3 s (it took no input, wrote nothing and "
         "used no processor time) and was stopped\n"},
        {"a full device", "", full.string(), {"--format", "mkv"}, {},
         "intro-capture video: cannot write '" + full.string() + "': No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("PATH", ORIGINAL_PATH.c_str(), 1);
        if (!c.encoder.empty()) put_encoder_file(c.encoder);
        const bool file = c.out != "-" && c.out.find('/') == std::string::npos;
        if (file) std::ofstream(work / c.out) << "earlier";
        std::vector<std::string> args = {"video", c.out, "--from", "20", "--to", "22", "--size", "64x36"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Finished run = capture(args, c.environment);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Broken pipe"), std::string::npos) << "the encoder's reason, not ours: " << run.err;
        EXPECT_LT(run.seconds, 60) << "a hanging encoder is given up on in its time";
        if (file) {
            EXPECT_EQ(read_file(work / c.out), "earlier");
            EXPECT_EQ(names_in(work), std::set<std::string>{c.out});
            fs::remove(work / c.out);
        } else {
            EXPECT_TRUE(fs::is_empty(work));
        }
    }
    EXPECT_TRUE(fs::is_character_file(full));
}

// A disk that fills up while the encoder writes: ffmpeg itself can end with
// status 0 after it failed to write the container's end. Needs a small file
// system of the test's own (the superuser mounts one), so that the rest of
// the machine is not filled.
TEST_F(CaptureVideo, AFullDiskUnderTheEncoderIsAFailureAndKeepsTheEarlierFile) {
    const fs::path small = fresh_folder("small");
    // Room for the earlier files and about half of each capture.
    if (geteuid() != 0 || mount("tmpfs", small.c_str(), "tmpfs", 0, "size=600k") != 0) {
        const std::string reason = std::string("cannot mount a small file system to fill (needs the superuser, and "
                                               "mount(2) allowed): ") +
                                   std::strerror(geteuid() != 0 ? EPERM : errno);
        std::printf("SKIPPED: %s\n", reason.c_str());
        GTEST_SKIP() << reason;
    }
    for (const char* name : {"v.mkv", "v.mp4"}) {
        SCOPED_TRACE(name);
        std::ofstream(small / name) << "earlier";
        const Finished run = capture({"video", (small / name).string(), "--from", "10", "--to", "14", "--size",
                                      "320x180"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(read_file(small / name), "earlier");
        EXPECT_EQ(names_in(small), std::set<std::string>{name}) << "no temporary file is left";
        fs::remove(small / name);
    }
    EXPECT_EQ(umount(small.c_str()), 0);
}

// One frame, however short: the sound lasts as long as the frame, so the
// video has its sound track, as the message says.
TEST_F(CaptureVideo, AVideoShorterThanASampleStillHasItsSound) {
    const Finished run = capture({"video", "short.mp4", "--to", "0.00001", "--size", "64x36"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("1 frame of 64x36 at 60 fps, 0 s to 0.00001 s, H.264 and AAC"), std::string::npos)
        << run.out;
    EXPECT_EQ(output_of("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + (work / "short.mp4").string() +
                        "'"),
              "video\naudio\n");
}

// Up to a late --from the song is rendered before any sound is fed, while
// the encoder, with every frame taken, waits for the sound using no
// processor time: that wait is the capture's doing, and neither said as
// the encoder's nor stopped, however short the limit.
TEST_F(CaptureVideo, AnEncoderWaitingForTheSoundRenderedAheadIsNotTakenForHanging) {
    const Finished run = capture({"video", "late.mkv", "--from", "165", "--to", "165.1", "--size", "64x36"},
                                 {"INTRO_CAPTURE_ENCODER_TIMEOUT=1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// A fragmented MP4 (to a stream) and the same capture to a file read back
// alike: every packet at the same time, for as long. (ffprobe applies the
// edit list that hides the AAC priming in the file, not in the fragmented
// stream, so the sound's start is compared by packet, not by its summary.)
TEST_F(CaptureVideo, AStreamedMp4HasTheTimestampsOfTheFile) {
    const std::vector<std::string> options = {"--to", "1", "--size", "64x36"};
    std::vector<std::string> to_file = {"video", "file.mp4"};
    to_file.insert(to_file.end(), options.begin(), options.end());
    ASSERT_EQ(capture(to_file).status, 0);
    std::vector<std::string> to_stream = {"video", "-", "--format", "MP4"};
    to_stream.insert(to_stream.end(), options.begin(), options.end());
    const Finished streamed = capture(to_stream);
    ASSERT_EQ(streamed.status, 0) << streamed.err;
    std::ofstream(work / "stream.mp4", std::ios::binary) << streamed.out;

    const auto probe = [&](const char* name, const std::string& entries) {
        return output_of("ffprobe -v error " + entries + " -of csv=p=0 '" + (work / name).string() + "'");
    };
    // Each packet's time and length, stream by stream (a fragmented file
    // interleaves its packets otherwise), without the side data lines.
    const auto packets = [&](const char* name, const char* stream, const char* entries) {
        const std::string text =
            probe(name, std::string("-select_streams ") + stream + " -show_entries packet=" + entries);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line.find_first_not_of("-0123456789.,") != std::string::npos) continue;
            while (!line.empty() && line.back() == ',') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    };
    const std::vector<std::string> file_video = packets("file.mp4", "v", "pts_time,duration_time");
    ASSERT_EQ(file_video.size(), 60u);
    EXPECT_EQ(file_video[0], "0.000000,0.016667");
    EXPECT_EQ(file_video[1], "0.016667,0.016667");
    EXPECT_EQ(packets("stream.mp4", "v", "pts_time,duration_time"), file_video);
    // The sound by its times (the stream's first piece does not say its
    // length): the priming before 0 in both, then the song from 0 on.
    const std::vector<std::string> file_sound = packets("file.mp4", "a", "pts_time");
    ASSERT_GT(file_sound.size(), 2u);
    EXPECT_EQ(file_sound[0], "-0.023220") << "the AAC priming";
    EXPECT_EQ(file_sound[1], "0.000000");
    EXPECT_EQ(packets("stream.mp4", "a", "pts_time"), file_sound);
    const char* VIDEO = "-select_streams v -show_entries stream=start_time,duration";
    EXPECT_EQ(probe("file.mp4", VIDEO), "0.000000,1.000000\n");
    EXPECT_EQ(probe("stream.mp4", VIDEO), "0.000000,1.000000\n");
}

bool process_is_gone(pid_t pid) {
    // Killed and not yet collected by whoever adopted it counts as gone.
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto state = stat.rfind(") ");
    return stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z');
}

TEST_F(CaptureVideo, AnInterruptStopsTheEncoderAndLeavesTheEarlierFile) {
    const std::string encoder = real_encoder();
    ASSERT_FALSE(encoder.empty()) << "ffmpeg is needed (scripts/setup installs it)";
    const fs::path pid_file = root / "encoder.pid";
    put_encoder("echo $$ > '" + pid_file.string() + "'; exec '" + encoder + "' \"$@\"");
    for (int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal_number));
        fs::remove(pid_file);
        std::ofstream(work / "intro.mp4") << "earlier";
        // Minutes of work at this size: it is stopped long before its end.
        Launch launch;
        launch.working = work;
        const Started started =
            start_capture({"video", "intro.mp4", "--from", "20", "--to", "120", "--size", "320x180"}, logs, launch);

        // Wait until the encoder has written into the temporary file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool encoding = false;
        while (!encoding && std::chrono::steady_clock::now() < deadline) {
            for (const auto& entry : fs::directory_iterator(work)) {
                std::error_code ignored;
                if (entry.path().filename() != "intro.mp4" && fs::file_size(entry.path(), ignored) > 0)
                    encoding = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(encoding) << read_file(started.err);
        kill(started.pid, signal_number);
        const int status = wait_for_end(started.pid, std::chrono::seconds(30));
        EXPECT_EQ(shell_status(status), 128 + signal_number);
        EXPECT_NE(read_file(started.err).find(std::string("intro-capture: stopped by SIG") + sigabbrev_np(signal_number) +
                                              "; the unfinished output was removed\n"),
                  std::string::npos)
            << read_file(started.err);

        const pid_t encoder_pid = std::atoi(read_file(pid_file).c_str());
        ASSERT_GT(encoder_pid, 0);
        bool gone = false;
        for (int wait = 0; wait < 1000 && !gone; ++wait) {
            gone = process_is_gone(encoder_pid);
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone) << "the encoder was left running";
        EXPECT_EQ(read_file(work / "intro.mp4"), "earlier");
        EXPECT_EQ(names_in(work), std::set<std::string>{"intro.mp4"}) << "no temporary file is left";
    }
}

// The song as the intro's buffer holds it: the song, then zeros.
const std::vector<float>& intro_sound() {
    static const std::vector<float> sound = [] {
        auto machine = std::make_unique<synth::Synth>();
        std::vector<float> frames(std::size_t{synth::SONG_FRAMES} * 2 + 44100 * 2 * 2, 0.0f);
        if (synth::synth_load(*machine, synth::builtin_song))
            synth::synth_render_next(*machine, frames.data(), synth::SONG_FRAMES);
        return frames;
    }();
    return sound;
}

TEST_F(CaptureVideo, PictureAndSoundDecodedBackMatchTheSceneAndTheSongInStep) {
    constexpr int WIDTH = 64;
    constexpr int HEIGHT = 36;
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        std::int32_t first_milliseconds;
        std::size_t first_sample;  // round(from x 44100)
        std::size_t samples;       // round(to x 44100) - first_sample
        bool lossless_sound;
        std::vector<std::string> options;
        int supersample;
        int crf;
    };
    const Case cases[] = {
        // AAC starts late by its encoder delay, which the container records.
        // Supersampled frames, whose rows come top first, where the scene is
        // not all one colour.
        {"intro.mp4", "30.25", "30.75", 30250, 1334025, 22050, false, {"--supersample", "2", "--crf", "12"}, 2, 12},
        // FLAC keeps 24 bits; past the song's end the intro plays zeros.
        {"intro.mkv", "165.5", "166", 165500, 7298550, 22050, true, {}, 1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"video", c.name, "--from", c.from, "--to", c.to, "--fps", "10", "--size",
                                         std::to_string(WIDTH) + "x" + std::to_string(HEIGHT)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Finished run = capture(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("5 frames of 64x36"), std::string::npos) << run.out;
        const std::string file = (work / c.name).string();
        EXPECT_EQ(output_of("ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 '" +
                            file + "'"),
                  "64,36\n");
        // The encoder records its settings in the stream.
        EXPECT_NE(read_file(file).find("crf=" + std::to_string(c.crf) + ".0"), std::string::npos);

        const std::string picture =
            output_of("ffmpeg -v error -nostdin -i '" + file + "' -map 0:v -f rawvideo -pix_fmt rgba -");
        const std::size_t frame_bytes = WIDTH * HEIGHT * 4;
        ASSERT_EQ(picture.size(), 5 * frame_bytes);
        std::vector<Image> expected;
        for (int k = 0; k < 5; ++k)
            expected.push_back(scene_at(c.first_milliseconds + 100 * k, WIDTH, HEIGHT, c.supersample));
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const auto* decoded = reinterpret_cast<const std::uint8_t*>(picture.data() + k * frame_bytes);
            const double own = mean_difference(decoded, expected[k].rgba.data(), WIDTH * HEIGHT);
            EXPECT_LT(own, 12.0) << "within the encoder's loss";
            // Closer to its own moment than to any other that looks different
            // (near the song's end the scene is all white for a while).
            for (int other = 0; other < 5; ++other) {
                if (other == k || expected[other].rgba == expected[k].rgba) continue;
                EXPECT_LT(own, mean_difference(decoded, expected[other].rgba.data(), WIDTH * HEIGHT))
                    << "frame " << other;
            }
        }

        const std::string sound_bytes =
            output_of("ffmpeg -v error -nostdin -i '" + file + "' -map 0:a -f f32le -ac 2 -ar 44100 -");
        std::vector<float> sound(sound_bytes.size() / 4);
        std::memcpy(sound.data(), sound_bytes.data(), sound.size() * 4);
        const float* song = intro_sound().data() + 2 * c.first_sample;
        if (c.lossless_sound) {
            ASSERT_EQ(sound.size(), 2 * c.samples);
            float worst = 0;
            for (std::size_t i = 0; i < sound.size(); ++i) worst = std::max(worst, std::abs(sound[i] - song[i]));
            EXPECT_LE(worst, 1.0f / (1 << 23));
            EXPECT_EQ(sound[sound.size() - 1], 0.0f) << "past the song, silence";
            EXPECT_NE(sound[0], 0.0f);
        } else {
            ASSERT_GE(sound.size(), 2 * c.samples - 2 * 1024);
            // The lag at which the decoded left channel best matches the song.
            const std::size_t span = c.samples - 2048;
            int best_lag = 0;
            double best = -1;
            double energy = 0;
            for (std::size_t i = 0; i < span; ++i) energy += double(song[2 * (i + 1024)]) * song[2 * (i + 1024)];
            for (int lag = -441; lag <= 441; ++lag) {
                double sum = 0;
                for (std::size_t i = 0; i < span; ++i) sum += double(sound[2 * (i + 1024 + lag)]) * song[2 * (i + 1024)];
                if (sum > best) {
                    best = sum;
                    best_lag = lag;
                }
            }
            EXPECT_LE(std::abs(best_lag), 44) << "within 1 ms";
            EXPECT_GT(best / energy, 0.8) << "the song, not something like it";
        }
    }
}

TEST_F(CaptureVideo, TheSheetShowsEachFrameInReadingOrderWithItsTimeUnderIt) {
    constexpr int WIDTH = 32;
    constexpr int HEIGHT = 18;
    const Finished run = capture({"sheet", "sheet.png", "--count", "3", "--size", "32x18"});
    ASSERT_EQ(run.status, 0) << run.err;
    Image picture;
    ASSERT_TRUE(read_png(work / "sheet.png", picture));
    const int width = picture.width;
    const int height = picture.height;
    const std::vector<std::uint8_t>& sheet = picture.rgba;
    // The middles of the song's thirds (165.712834 s long).
    const std::int32_t times[] = {27619, 82856, 138094};
    std::pair<int, int> previous{-1, -1};
    for (std::int32_t milliseconds : times) {
        SCOPED_TRACE(milliseconds);
        const std::vector<std::uint8_t> frame = scene_at(milliseconds, WIDTH, HEIGHT).rgba;
        // Where the frame sits in the sheet, pixel for pixel.
        std::pair<int, int> found{-1, -1};
        for (int y = 0; y + HEIGHT <= height && found.first < 0; ++y) {
            for (int x = 0; x + WIDTH <= width && found.first < 0; ++x) {
                bool same = true;
                for (int row = 0; row < HEIGHT && same; ++row) {
                    same = std::memcmp(&sheet[(std::size_t(y + row) * width + x) * 4], &frame[std::size_t(row) * WIDTH * 4],
                                       WIDTH * 4) == 0;
                }
                if (same) found = {y, x};
            }
        }
        ASSERT_GE(found.first, 0) << "the frame is on the sheet as drawn";
        EXPECT_GT(found, previous) << "in reading order";
        previous = found;
        // Its time: light pixels in the strip under it.
        int light = 0;
        for (int y = found.first + HEIGHT; y < std::min(height, found.first + HEIGHT + 16); ++y) {
            for (int x = found.second; x < found.second + WIDTH; ++x) light += sheet[(std::size_t(y) * width + x) * 4] > 200;
        }
        EXPECT_GT(light, 20);
    }
}

// Whether `label`, as the sheet's font draws it, stands whole somewhere in
// the picture with a clear pixel all round: each pixel of its ink unlike the
// sheet's background, every other pixel of the box the background.
bool shows_label(const Image& picture, const std::string& label, int scale) {
    const int width = pictures::text_width(label, scale) + 2;
    const int height = pictures::GLYPH_HEIGHT * scale + 2;
    pictures::Canvas mask = pictures::make_canvas(width, height, {0, 0, 0, 0});
    pictures::draw_text(mask, 1, 1, label, scale, {255, 255, 255});
    const auto pixel = [&](int x, int y) { return &picture.rgba[(std::size_t(y) * picture.width + x) * 4]; };
    const std::uint8_t* background = pixel(0, 0);
    for (int top = 0; top + height <= picture.height; ++top) {
        for (int left = 0; left + width <= picture.width; ++left) {
            bool whole = true;
            for (int y = 0; y < height && whole; ++y) {
                for (int x = 0; x < width && whole; ++x) {
                    const bool ink = mask.rgba[(std::size_t(y) * width + x) * 4 + 3] != 0;
                    whole = (std::memcmp(pixel(left + x, top + y), background, 3) != 0) == ink;
                }
            }
            if (whole) return true;
        }
    }
    return false;
}

TEST_F(CaptureVideo, FramesNarrowerThanTheirTimesLeaveEachTimeWhole) {
    struct Case {
        const char* count;
        std::vector<std::string> labels;
        const char* said;
    };
    const Case cases[] = {
        {"3", {"0:27.619", "1:22.856", "2:18.094"}, "3 frames of 8x8 from 0:27.619 to 2:18.094 in 2 columns"},
        {"1", {"1:22.856"}, "1 frame of 8x8 at 1:22.856 in 1 column,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const Finished run = capture({"sheet", "tiny.png", "--count", c.count, "--size", "8x8"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        Image picture;
        ASSERT_TRUE(read_png(work / "tiny.png", picture));
        for (const std::string& label : c.labels) EXPECT_TRUE(shows_label(picture, label, 1)) << label;
    }
}

}  // namespace
