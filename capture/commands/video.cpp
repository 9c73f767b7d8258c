// intro-capture video: the intro as a video file with its sound, drawn
// frame by frame rather than in real time, without a display; or a part of
// it, to be joined with the others (intro-capture join).
#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <unistd.h>
#include <utility>

#include "capture/commands/commands.h"
#include "capture/commands/part_identity.h"
#include "capture/commands/video_options.h"
#include "capture/output/output_file.h"
#include "capture/parts/part_record.h"
#include "render/headless_scene.h"
#include "capture/video/video_capture.h"

namespace capture {
namespace {

// The most parts a video is split into.
constexpr long long MAX_PARTS = 100000;

// Filled in by read_job and not changed afterwards. The part numbers serve the report alone: the
// frames to draw are kept in the request, as a first frame and a count.
struct VideoJob {
    VideoRequest request;
    std::string target;
    // A part's: which of how many (0 of 0 for --frames).
    long long part_number = 0;
    long long part_count = 0;
};

// "K/N" or "A-B": two whole numbers from `low` to `high` around `separator`.
bool parse_two(const std::string& text, char separator, long long low, long long high, long long& first,
               long long& second) {
    // Splits at the first separator. When the second number is refused, `first` may already have
    // been written, so neither value may be used after a false return.
    const auto at = text.find(separator);
    return at != std::string::npos && parse_whole_number(text.substr(0, at), low, high, first) &&
           parse_whole_number(text.substr(at + 1), low, high, second);
}

// --part K/N or --frames A-B: the frames this run draws. Returns "" or the
// message.
std::string read_share(const Arguments& arguments, VideoJob& job) {
    VideoRequest& request = job.request;
    const std::string* part = arguments.option("--part");
    const std::string* frames = arguments.option("--frames");
    // With neither option the request is left as it was, which means a whole video.
    if (!part && !frames) return "";
    if (part && frames) return "--part and --frames both say which frames to draw: give one";
    // The count follows from the request as the options left it, so read_video_options must have
    // run before this.
    const long long total = video_frame_count(request);
    long long first = 0;
    long long last = 0;
    if (part) {
        if (!parse_two(*part, '/', 1, MAX_PARTS, job.part_number, job.part_count) ||
            job.part_number > job.part_count)
            return "the part must be K/N, the K-th of N parts, 1 <= K <= N <= " + std::to_string(MAX_PARTS) +
                   ", not " + quote(*part);
        // More parts than frames would leave some part empty: with 3 frames in 4 parts, part 1
        // would run from frame 0 to frame -1.
        if (job.part_count > total)
            return counted(job.part_count, "part") + " of " + counted(total, "frame") + ": at most one part a frame";
        // Part K holds frames floor((K - 1) T / N) to floor(K T / N) - 1.
        first = (job.part_number - 1) * total / job.part_count;
        // Each part ends one frame before the next begins, so the parts cover the video without
        // gap or overlap even when the division is uneven: 10 frames in 3 parts give 0-2, 3-5 and
        // 6-9.
        last = job.part_number * total / job.part_count - 1;
    } else if (!parse_two(*frames, '-', 0, total - 1, first, last) || first > last) {
        // Both ends are included and counted from 0, so 5-5 is a single frame while 9-5 is
        // refused.
        return "the frames must be A-B, from A to B of the range's frames 0 to " + std::to_string(total - 1) +
               ", not " + quote(*frames);
    }
    // The request becomes a part only here, after both ways of naming the frames have passed their
    // checks. The count adds 1 because `last` is itself drawn: frames 3 to 5 are three frames.
    request.part = true;
    request.first_frame = static_cast<std::uint32_t>(first);
    request.part_frames = static_cast<std::uint32_t>(last - first + 1);
    return "";
}

// Returns 0 when the job is complete, otherwise the exit code after the
// message has been printed.
int read_job(const Command& command, const Arguments& arguments, VideoJob& job) {
    // The order matters: the options fix how many frames there are, the share is then measured
    // against that number, and whether the job is a part decides which file names are accepted.
    VideoRequest& request = job.request;
    const std::vector<std::string>& operands = arguments.operands;
    if (operands.size() != 1) {
        return usage_error(command, operands.empty() ? "missing the output file OUT.mp4 or OUT.mkv"
                                                     : "too many arguments");
    }
    std::string error;
    if (!check_file_operand(operands[0], error)) return usage_error(command, error);
    job.target = operands[0];
    if (error = read_video_options(arguments, request); !error.empty()) return usage_error(command, error);
    if (error = read_share(arguments, job); !error.empty()) return usage_error(command, error);

    // A part is a file, always NUT; a whole video's container is named.
    const std::string extension = output_extension(job.target);
    // A part and the .nut extension require each other, so either one without the other is refused
    // here. The extension arrives in lower case, so PART.NUT is accepted too.
    if (request.part || extension == "nut") {
        if (!request.part)
            return usage_error(command, "a .nut file is a part of a video: give --part K/N or --frames A-B");
        if (extension != "nut" || arguments.option("--format"))
            return usage_error(command, "a part is written as NUT, a file with its record beside it: name it "
                                        "PART.nut, not " + quote(job.target));
        // Set directly, returning early, because read_output_container knows only mp4 and mkv and
        // would refuse this name.
        request.container = VideoContainer::nut;
        return 0;
    }
    if (error = read_output_container(job.target, arguments, request.container); !error.empty())
        return usage_error(command, error);
    // Tested only now because the container may have come from the name or from --format, and the
    // codec from the options read earlier.
    if (request.coding.codec == VideoCodec::ffv1 && request.container == VideoContainer::mp4)
        return usage_error(command, "FFV1 is kept in Matroska: name the output OUT.mkv (or give --codec h264)");
    return 0;
}

// True while the last thing written to stderr is a progress line without its newline; set by
// show_progress and cleared by end_progress_line.
bool progress_shown = false;

// Rounds to the nearest second before choosing the form, so 3599.6 becomes 3600 and reads
// "1:00:00", not "59:60"; 75.2 reads "1:15".
std::string clock_text(double seconds) {
    const long long whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

// The rate is the average over all the time given, and the time left assumes it holds. A rate of
// zero shows "?" instead of dividing by it. `done` must not exceed `total`, as the unsigned
// difference would wrap round.
void show_progress(std::uint32_t done, std::uint32_t total, double seconds) {
    const double rate = seconds > 0 ? done / seconds : 0;
    const std::string left = rate > 0 ? clock_text((total - done) / rate) : "?";
    // The carriage return redraws the same line, and the blanks at the end cover what a slightly
    // longer earlier line left behind.
    std::fprintf(stderr, "\rframe %u/%u  %.2f frames/s  %s left   ", done, total, rate, left.c_str());
    std::fflush(stderr);
    progress_shown = true;
}

// Does nothing when no progress was shown, so it can be called on every outcome.
void end_progress_line() {
    if (progress_shown) std::fputc('\n', stderr);
    progress_shown = false;
}

// Makes the part's record and writes it to `record_file`: the head
// (described before drawing), the frames and the file the encoder wrote.
bool write_part_record(const VideoRequest& request, PartRecord record, const OutputFile& file,
                       std::vector<std::string> digests, OutputFile& record_file, std::string& error) {
    record.first_frame = request.first_frame;
    record.frame_count = request.part_frames;
    record.total_frames = video_frame_count(request);
    record.frame_md5 = std::move(digests);
    // The size and digest are taken from the file itself, so the encoder must have finished
    // writing before this is called.
    if (!file_digest(fileno(file.stream()), record.file_bytes, record.file_md5, error)) {
        error = "cannot read back " + output_label(file) + ": " + error;
        return false;
    }
    const std::string text = part_record_text(record);
    if (std::fwrite(text.data(), 1, text.size(), record_file.stream()) != text.size()) {
        error = write_failure(record_file, "the record was not all written");
        return false;
    }
    return true;
}

}  // namespace

// Goes from what is cheap to check to what is slow: arguments, environment, encoder, outputs,
// scene, and only then the drawing. The outputs are committed last, so the report's "wrote" is
// printed only after that has succeeded.
int run_video(const Command& command, const Arguments& arguments) {
    VideoJob job;
    if (const int code = read_job(command, arguments, job); code != 0) return code;
    Patience patience;
    if (const std::string error = read_patience(patience); !error.empty()) return usage_error(command, error);
    const VideoRequest& request = job.request;

    // Before anything is written: without the encoder nothing can be made.
    VideoTools tools;
    std::string error;
    if (!find_video_tools(tools, error)) return run_time_error(command, error);

    // A part and its record are put in place together, or neither.
    std::array<OutputFile, 2> files;
    OutputFile& file = files[0];
    // A part must be a real file: it is read back for its digest and put in place along with its
    // record. A whole video may go to other kinds of output.
    const OutputKinds kinds = request.part ? OutputKinds::files_only : OutputKinds::any;
    if (!output_open(file, job.target, error, kinds)) return run_time_error(command, error);
    // The record's file is opened before the drawing, so a name that cannot be written is found
    // out early. For a whole video files[1] stays unopened.
    if (request.part && !output_open(files[1], job.target + PART_RECORD_SUFFIX, error, kinds))
        return run_time_error(command, error);
    render::HeadlessScene scene;
    const std::string* shader_file = arguments.option(SHADER_OPTION);
    if (!render::headless_scene_open(scene, request.width, request.height, request.supersample, error,
                                     shader_file ? *shader_file : ""))
        return run_time_error(command, error);
    PartRecord record;
    // The host is described while the scene is open, since the description is given the scene.
    // From here on the scene has to be closed by hand, on this early return as well as after the
    // capture.
    if (request.part && !describe_host(request, scene, tools, patience, shader_file ? *shader_file : "", record, error)) {
        render::headless_scene_close(scene);
        return run_time_error(command, error);
    }
    std::vector<std::string> digests;
    const VideoOutput output{fileno(file.stream()), file.is_file(), output_label(file)};
    // Progress is shown only when stderr is a terminal, which keeps the redrawn line out of logs.
    // The digests of the frames are collected only for a part, whose record keeps them.
    const bool ok = capture_video(request, scene, tools, output, patience,
                                  isatty(STDERR_FILENO) ? show_progress : nullptr, request.part ? &digests : nullptr,
                                  error);
    // Runs whether or not the capture succeeded. The progress line is ended before the result is
    // looked at, so that an error message starts on a line of its own.
    render::headless_scene_close(scene);
    end_progress_line();
    if (!ok) return run_time_error(command, error);
    if (request.part) {
        // The record can be written only now, as it holds the digests of the drawn frames and of
        // the finished file. The two are committed together only if that worked.
        if (!write_part_record(request, std::move(record), file, std::move(digests), files[1], error) ||
            !output_commit_all(files, error))
            return run_time_error(command, error);
        // Given --frames, the part count is still 0 and the report names the frames alone.
        const std::string which = job.part_count > 0 ? " (part " + std::to_string(job.part_number) + " of " +
                                                           std::to_string(job.part_count) + ")"
                                                     : "";
        const std::uint32_t last = request.first_frame + request.part_frames - 1;
        const std::string frames = request.part_frames == 1 ? "frame " + std::to_string(last)
                                                            : "frames " + std::to_string(request.first_frame) +
                                                                  " to " + std::to_string(last);
        std::fprintf(report_stream(file), "wrote %s: %s of %u%s, %dx%d%s%s at %d fps, %s s to %s s, %s, "
                                          "no sound; and its record %s\n",
                     output_label(file).c_str(), frames.c_str(), video_frame_count(request), which.c_str(), request.width, request.height,
                     supersample_note(request.supersample).c_str(), motion_blur_note(request).c_str(), request.fps,
                     seconds_text(request.from_microseconds).c_str(), seconds_text(request.to_microseconds).c_str(),
                     coding_note(request.coding).c_str(), output_label(files[1]).c_str());
        return EXIT_OK;
    }
    // A failed commit returns before the report, which must not name a file that was not put in
    // place.
    if (!output_commit(file, error)) return run_time_error(command, error);
    std::fprintf(report_stream(file), "wrote %s: %s of %dx%d%s%s at %d fps, %s s to %s s, %s\n",
                 output_label(file).c_str(), counted(video_frame_count(request), "frame").c_str(), request.width,
                 request.height,
                 supersample_note(request.supersample).c_str(), motion_blur_note(request).c_str(), request.fps,
                 seconds_text(request.from_microseconds).c_str(), seconds_text(request.to_microseconds).c_str(),
                 coding_and_sound_note(request).c_str());
    return EXIT_OK;
}

}  // namespace capture
