// intro-capture video: the intro as a video file with its sound, drawn
// frame by frame rather than in real time, without a display.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>

#include "capture/commands/commands.h"
#include "capture/output/output_file.h"
#include "render/headless_scene.h"
#include "capture/video/video_capture.h"

namespace capture {
namespace {

constexpr int MAX_FPS = 240;

// The environment variable that sets how long an encoder may make no
// progress, in seconds, and its bounds.
constexpr char PATIENCE_VARIABLE[] = "INTRO_CAPTURE_ENCODER_TIMEOUT";
constexpr long long MAX_PATIENCE_SECONDS = 24 * 3600;

struct VideoJob {
    VideoRequest request;
    std::string target;
};

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The extension of the name's last part ("" when it has none).
std::string extension_of(const std::string& name) {
    const auto slash = name.find_last_of('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    return lower(base.substr(dot + 1));
}

bool container_named(const std::string& name, VideoContainer& container) {
    if (name == "mp4") {
        container = VideoContainer::mp4;
    } else if (name == "mkv") {
        container = VideoContainer::mkv;
    } else {
        return false;
    }
    return true;
}

std::string seconds_text(long long microseconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%06lld", microseconds / 1000000, microseconds % 1000000);
    std::string result = text;
    while (result.back() == '0') result.pop_back();
    if (result.back() == '.') result.pop_back();
    return result;
}

// Returns 0 when the job is complete, otherwise the exit code after the
// message has been printed.
int read_job(const Command& command, const Arguments& arguments, VideoJob& job) {
    VideoRequest& request = job.request;
    const std::vector<std::string>& operands = arguments.operands;
    if (operands.size() != 1) {
        return usage_error(command, operands.empty() ? "missing the output file OUT.mp4 or OUT.mkv"
                                                     : "too many arguments");
    }
    std::string error;
    if (!check_file_operand(operands[0], error)) return usage_error(command, error);
    job.target = operands[0];

    if (const std::string* fps = arguments.option("--fps")) {
        long long value = 0;
        if (!parse_whole_number(*fps, 1, MAX_FPS, value)) {
            return usage_error(command, "the frame rate must be a whole number from 1 to " + std::to_string(MAX_FPS) +
                                            ", not " + quote(*fps));
        }
        request.fps = static_cast<int>(value);
    }
    if (const std::string* size = arguments.option("--size")) {
        if (!parse_size(*size, MAX_PICTURE_SIDE, request.width, request.height) || request.width % 2 != 0 ||
            request.height % 2 != 0) {
            return usage_error(command, "the size must be WIDTHxHEIGHT with each side even (the video's colour has "
                                        "half the resolution) and from 2 to " +
                                            std::to_string(MAX_PICTURE_SIDE) + ", not " + quote(*size));
        }
    }
    if (const int code = read_supersample(command, arguments, request.supersample); code != 0) return code;
    if (const std::string* crf = arguments.option("--crf")) {
        long long value = 0;
        if (!parse_whole_number(*crf, 0, MAX_CRF, value)) {
            return usage_error(command, "the quality (constant rate factor) must be a whole number from 0 to " +
                                            std::to_string(MAX_CRF) + ", not " + quote(*crf));
        }
        request.crf = static_cast<int>(value);
    }
    const std::pair<const char*, long long*> moments[] = {{"--from", &request.from_microseconds},
                                                          {"--to", &request.to_microseconds}};
    for (const auto& [name, microseconds] : moments) {
        const std::string* value = arguments.option(name);
        if (value && !parse_seconds(*value, MAX_VIDEO_MICROSECONDS, *microseconds)) {
            return usage_error(command, std::string(name) + " must be seconds from 0 to " +
                                            seconds_text(MAX_VIDEO_MICROSECONDS) +
                                            " with at most six decimals, not " + quote(*value));
        }
    }
    if (request.from_microseconds >= request.to_microseconds) {
        std::string message = "--from (" + seconds_text(request.from_microseconds) + " s) must come before --to (" +
                              seconds_text(request.to_microseconds) + " s)";
        if (!arguments.option("--to")) message += ", which is the song's end unless given";
        return usage_error(command, message);
    }

    // The container: from the name, or from --format where the name has no
    // extension (standard output, a FIFO, a device).
    // Either is read in any case, as .MP4 is.
    const std::string extension = extension_of(job.target);
    const std::string* format = arguments.option("--format");
    VideoContainer named{};
    if (format && !container_named(lower(*format), request.container))
        return usage_error(command, "the format must be mp4 or mkv, not " + quote(*format));
    if (!extension.empty() && !container_named(extension, named)) {
        return usage_error(command, "the output must end in .mp4 (H.264 and AAC) or .mkv (H.264 and FLAC), not " +
                                        quote("." + extension));
    }
    if (extension.empty() && !format) {
        return usage_error(command, quote(job.target) +
                                        " does not say the format: name it OUT.mp4 or OUT.mkv, or give --format");
    }
    if (!extension.empty() && format && named != request.container)
        return usage_error(command, quote(job.target) + " does not end in ." + lower(*format) + " as --format says");
    if (!extension.empty()) request.container = named;
    return 0;
}

// How long the encoder may make no progress: a minute, or what the
// environment says. Returns 0, or the exit code after the message.
int read_patience(const Command& command, Patience& patience) {
    const char* value = std::getenv(PATIENCE_VARIABLE);
    if (value == nullptr) return 0;
    long long seconds = 0;
    if (!parse_whole_number(value, 1, MAX_PATIENCE_SECONDS, seconds)) {
        return usage_error(command, std::string(PATIENCE_VARIABLE) + " must be whole seconds from 1 to " +
                                        std::to_string(MAX_PATIENCE_SECONDS) + ", not " + quote(value));
    }
    patience.limit = std::chrono::seconds(seconds);
    // Said after ten seconds, or half the limit where that is shorter.
    patience.notice = std::min<std::chrono::milliseconds>(std::chrono::seconds(10), patience.limit / 2);
    return 0;
}

bool progress_shown = false;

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

void show_progress(std::uint32_t done, std::uint32_t total, double seconds) {
    const double rate = seconds > 0 ? done / seconds : 0;
    const std::string left = rate > 0 ? clock_text((total - done) / rate) : "?";
    std::fprintf(stderr, "\rframe %u/%u  %.2f frames/s  %s left   ", done, total, rate, left.c_str());
    std::fflush(stderr);
    progress_shown = true;
}

void end_progress_line() {
    if (progress_shown) std::fputc('\n', stderr);
    progress_shown = false;
}

}  // namespace

int run_video(const Command& command, const Arguments& arguments) {
    VideoJob job;
    if (const int code = read_job(command, arguments, job); code != 0) return code;
    Patience patience;
    if (const int code = read_patience(command, patience); code != 0) return code;
    const VideoRequest& request = job.request;

    // Before anything is written: without the encoder nothing can be made.
    VideoTools tools;
    std::string error;
    if (!find_video_tools(tools, error)) return run_time_error(command, error);

    OutputFile file;
    if (!output_open(file, job.target, error)) return run_time_error(command, error);
    render::HeadlessScene scene;
    const std::string* shader_file = arguments.option(SHADER_OPTION);
    if (!render::headless_scene_open(scene, request.width, request.height, request.supersample, error,
                                     shader_file ? *shader_file : ""))
        return run_time_error(command, error);
    const VideoOutput output{fileno(file.stream()), file.is_file(), output_label(file)};
    const bool ok = capture_video(request, scene, tools, output, patience,
                                  isatty(STDERR_FILENO) ? show_progress : nullptr, error);
    render::headless_scene_close(scene);
    end_progress_line();
    if (!ok) return run_time_error(command, error);
    if (!output_commit(file, error)) return run_time_error(command, error);
    std::fprintf(report_stream(file), "wrote %s: %u frames of %dx%d%s at %d fps, %s s to %s s, H.264 and %s, crf %d\n",
                 output_label(file).c_str(), video_frame_count(request), request.width, request.height,
                 supersample_note(request.supersample).c_str(), request.fps,
                 seconds_text(request.from_microseconds).c_str(), seconds_text(request.to_microseconds).c_str(),
                 request.container == VideoContainer::mp4 ? "AAC" : "FLAC", request.crf);
    return EXIT_OK;
}

}  // namespace capture
