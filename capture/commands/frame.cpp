// intro-capture frame: one picture of the scene at a given time, the whole
// composition at the asked size, drawn off the screen without a display.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "render/render.h"
#include "capture/commands/commands.h"
#include "capture/commands/video_options.h"
#include "capture/output/output_file.h"
#include "capture/output/png_output.h"
#include "render/headless_scene.h"

namespace capture {
namespace {

// Parses the command line into a FrameRequest, then draws one frame from it and writes that frame
// as a PNG. read_request settles sizes, exposure and operands, and turns the shutter's offsets
// into absolute sub-frame times. run_frame goes on only when it returns 0; then the output is
// opened, the headless scene draws into an RGBA buffer, and the buffer goes to the PNG writer.
// Usage mistakes are therefore reported before a file or a GL scene is opened.
struct FrameRequest {
    std::int32_t milliseconds = 0;
    std::string target;
    int width = render::SCENE_WIDTH;
    int height = render::SCENE_HEIGHT;
    int supersample = 1;
    // The exposure, as a video at --fps with the same --motion-blur and
    // --shutter would show this frame.
    VideoRequest exposure;
    // Absolute times once read_request is done; only the first exposure.motion_blur entries are
    // used.
    std::int32_t times[MAX_MOTION_BLUR] = {};
};

bool all_digits(const std::string& text) {
    // The loop below would accept an empty string, so it is refused here; this also rejects a lone
    // "-", whose remainder after the sign is empty.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool parse_milliseconds(const std::string& text, std::int32_t& milliseconds) {
    // Only a minus sign is taken off before the digit check, so "-250" passes while "+250", " 250"
    // and "250ms" fail.
    const bool negative = !text.empty() && text[0] == '-';
    if (!all_digits(negative ? text.substr(1) : text)) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like ERANGE.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // Two limits apply: ERANGE catches what long long cannot hold, the comparisons what does not
    // fit 32 bits. 2147483648 passes the first and fails the second.
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    milliseconds = static_cast<std::int32_t>(value);
    return true;
}

// Returns 0 when the request is complete, otherwise the exit code after the
// message has been printed.
int read_request(const Command& command, const Arguments& arguments, FrameRequest& request) {
    // Without --size the scene's own dimensions from FrameRequest stay in place.
    if (const std::string* size = arguments.option("--size");
        size && !parse_size(*size, MAX_PICTURE_SIDE, request.width, request.height)) {
        return usage_error(command, "the size must be WIDTHxHEIGHT with each side from 1 to " +
                                        std::to_string(MAX_PICTURE_SIDE) + ", not " + quote(*size));
    }
    if (const int code = read_supersample(command, arguments, request.supersample); code != 0) return code;
    std::string error;
    if (error = read_frame_rate(arguments, request.exposure); !error.empty()) return usage_error(command, error);
    if (error = read_motion_blur(arguments, request.exposure); !error.empty()) return usage_error(command, error);
    const std::vector<std::string>& operands = arguments.operands;
    if (operands.size() != 2) {
        return usage_error(command, operands.empty()        ? "missing the time MM and the output file OUT.png"
                                    : operands.size() == 1 ? "missing the output file OUT.png"
                                                           : "too many arguments");
    }
    if (!parse_milliseconds(operands[0], request.milliseconds)) {
        return usage_error(command, "the time must be a whole number of milliseconds from " +
                                        std::to_string(INT32_MIN) + " to " + std::to_string(INT32_MAX) +
                                        ", not " + quote(operands[0]));
    }
    if (!check_file_operand(operands[1], error)) return usage_error(command, error);
    request.target = operands[1];
    // The sub-frames' times from the frame's own, which is whole
    // milliseconds: the same offsets as from 0.
    exposure_milliseconds(request.exposure, 0, request.times);
    for (int i = 0; i < request.exposure.motion_blur; ++i) {
        // The sum is made in 64 bits: a frame at 2147483647 with an offset of 1 would overflow
        // std::int32_t before it could be compared.
        const long long time = static_cast<long long>(request.milliseconds) + request.times[i];
        if (time > INT32_MAX) return usage_error(command, "the shutter stays open past the clock's last millisecond");
        request.times[i] = static_cast<std::int32_t>(time);
    }
    return 0;
}

}  // namespace

int run_frame(const Command& command, const Arguments& arguments) {
    FrameRequest request;
    if (const int code = read_request(command, arguments, request); code != 0) return code;

    // The output is opened first, so that a wrong name is reported before
    // anything is drawn.
    OutputFile file;
    std::string error;
    if (!output_open(file, request.target, error)) return run_time_error(command, error);
    render::HeadlessScene scene;
    const std::string* shader_file = arguments.option(SHADER_OPTION);
    if (!render::headless_scene_open(scene, request.width, request.height, request.supersample, error,
                                     shader_file ? *shader_file : ""))
        return run_time_error(command, error);
    // Four bytes a pixel; widening to size_t before multiplying keeps the product out of int.
    std::vector<std::uint8_t> pixels(std::size_t(request.width) * std::size_t(request.height) * 4);
    // The span hands over just the sub-frames in use, not the whole array of MAX_MOTION_BLUR.
    render::draw_scene_rgba(scene.scene, scene.target,
                            std::span<const std::int32_t>(request.times, std::size_t(request.exposure.motion_blur)),
                            scene.supersample, scene.sums, pixels.data());
    // The pixels are already in ordinary memory, so the scene can be closed before the PNG is
    // written.
    render::headless_scene_close(scene);

    if (!finish_png_output(file, pixels.data(), request.width, request.height, error))
        return run_time_error(command, error);
    // Printed only after the PNG is finished, so the message never announces a file that failed.
    std::fprintf(report_stream(file), "wrote %s: the scene at %" PRId32 " ms, %dx%d%s%s, 8-bit RGBA\n",
                 output_label(file).c_str(), request.milliseconds, request.width, request.height,
                 supersample_note(request.supersample).c_str(), motion_blur_note(request.exposure).c_str());
    return EXIT_OK;
}

}  // namespace capture
