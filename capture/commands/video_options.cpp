/*
 * Turns command-line options, or the settings kept in a part's record, into a VideoRequest, and
 * turns a request back into settings and report text. The readers write straight into the request
 * and leave a field alone when its option is absent, so the caller's defaults stand; the first
 * problem ends the reading with a message. Order counts: the frame rate is read before the motion
 * blur, whose limit depends on it. video_settings and settings_as_options form a round trip, so a
 * new option has to be added to both as well as to read_video_options.
 */
#include "capture/commands/video_options.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "capture/commands/commands.h"

namespace capture {
namespace {

constexpr int MAX_FPS = 240;

// The environment variable that sets how long an encoder may make no
// progress, in seconds, and its bounds.
constexpr char PATIENCE_VARIABLE[] = "INTRO_CAPTURE_ENCODER_TIMEOUT";
constexpr long long MAX_PATIENCE_SECONDS = 24 * 3600;

// The options of video_settings, by name; the rest of a record is not an
// option.
constexpr const char* SETTING_NAMES[] = {"from",    "to",    "fps",   "size",   "supersample", "motion-blur",
                                         "shutter", "codec", "crf",   "chroma", "depth"};

// Returns "" and leaves `value` alone when the option is absent, so "" means "nothing wrong", not
// "was given". The bounds must fit an int, since the parsed number is narrowed to one.
std::string whole_number(const Arguments& arguments, const char* name, long long low, long long high,
                         const std::string& what, int& value) {
    const std::string* text = arguments.option(name);
    if (!text) return "";
    long long number = 0;
    if (!parse_whole_number(*text, low, high, number))
        return what + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
               ", not " + quote(*text);
    value = static_cast<int>(number);
    return "";
}

// --codec, --crf, --chroma and --depth.
std::string read_coding(const Arguments& arguments, PictureCoding& coding) {
    if (const std::string* codec = arguments.option("--codec")) {
        if (*codec == "h264") {
            coding.codec = VideoCodec::h264;
        } else if (*codec == "ffv1") {
            coding.codec = VideoCodec::ffv1;
        } else {
            return "the codec must be h264 or ffv1, not " + quote(*codec);
        }
    }
    // Tests the codec now in force, whether named by --codec or already in the request. The H.264
    // options are refused here, not ignored, so nobody believes they had an effect.
    if (coding.codec == VideoCodec::ffv1) {
        for (const char* name : {"--crf", "--chroma", "--depth"}) {
            if (arguments.option(name))
                return std::string(name) + " is H.264's: FFV1 keeps every pixel as drawn, in full colour";
        }
        return "";
    }
    if (std::string error = whole_number(arguments, "--crf", 0, MAX_CRF, "the quality (constant rate factor)",
                                         coding.crf);
        !error.empty())
        return error;
    if (const std::string* chroma = arguments.option("--chroma")) {
        if (*chroma != "420" && *chroma != "444") return "the chroma must be 420 or 444, not " + quote(*chroma);
        // The text is already known to be one of two numbers, so std::stoi cannot throw here; the
        // same holds for the depth below.
        coding.chroma = std::stoi(*chroma);
    }
    if (const std::string* depth = arguments.option("--depth")) {
        if (*depth != "8" && *depth != "10") return "the depth must be 8 or 10 bits, not " + quote(*depth);
        coding.depth = std::stoi(*depth);
    }
    return "";
}

}  // namespace

// Prints six decimals and then strips zeros from the end: 12500000 gives "12.500000" and then
// "12.5". The point stops the stripping, so 10 s becomes "10." and then "10", never "1". The time
// must not be negative, or the remainder would print a minus sign of its own.
std::string seconds_text(long long microseconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%06lld", microseconds / 1000000, microseconds % 1000000);
    std::string result = text;
    while (result.back() == '0') result.pop_back();
    if (result.back() == '.') result.pop_back();
    return result;
}

namespace {

// Changes only the ASCII letters, whatever the locale, which is enough for the names it is
// compared with.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Expects lower case, so callers pass the name through lower() first. `container` is untouched
// when the name is unknown.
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

}  // namespace

// Looks only behind the last slash, so the dot in "takes.v2/out" does not count. A name that
// merely starts with a dot, such as ".mp4", has no extension, and neither has "out."; "a.b.MKV"
// gives "mkv".
std::string output_extension(const std::string& name) {
    const auto slash = name.find_last_of('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    return lower(base.substr(dot + 1));
}

// The name and --format may each give the container, and must agree when both do. An unknown
// extension is refused even when --format is given, so a file is not left with a misleading name.
std::string read_output_container(const std::string& target, const Arguments& arguments, VideoContainer& container) {
    const std::string extension = output_extension(target);
    const std::string* format = arguments.option("--format");
    VideoContainer named{};
    if (format && !container_named(lower(*format), container))
        return "the format must be mp4 or mkv, not " + quote(*format);
    if (!extension.empty() && !container_named(extension, named)) {
        return "the output must end in .mp4 (H.264 and AAC) or .mkv (H.264 or FFV1, and FLAC), not " +
               quote("." + extension);
    }
    if (extension.empty() && !format)
        return quote(target) + " does not say the format: name it OUT.mp4 or OUT.mkv, or give --format";
    // `named` holds a container only when there was an extension, so that is tested before the
    // comparison.
    if (!extension.empty() && format && named != container)
        return quote(target) + " does not end in ." + lower(*format) + " as --format says";
    if (!extension.empty()) container = named;
    return "";
}

// An unset variable leaves the caller's limits as they are. The variable is checked as strictly as
// an option, so a mistyped value is reported instead of being passed over.
std::string read_patience(Patience& patience) {
    const char* value = std::getenv(PATIENCE_VARIABLE);
    if (value == nullptr) return "";
    long long seconds = 0;
    if (!parse_whole_number(value, 1, MAX_PATIENCE_SECONDS, seconds)) {
        return std::string(PATIENCE_VARIABLE) + " must be whole seconds from 1 to " +
               std::to_string(MAX_PATIENCE_SECONDS) + ", not " + quote(value);
    }
    // The limit is set first because the notice is derived from it: a limit of 8 s gives notice
    // after 4 s, and one of 20 s or more after 10 s.
    patience.limit = std::chrono::seconds(seconds);
    // Said after ten seconds, or half the limit where that is shorter.
    patience.notice = std::min<std::chrono::milliseconds>(std::chrono::seconds(10), patience.limit / 2);
    return "";
}

namespace {

// Names only what departs from 4:2:0 and 8 bits, so ordinary H.264 is called just that.
std::string picture_name(const PictureCoding& coding) {
    if (coding.codec == VideoCodec::ffv1) return "FFV1 (lossless)";
    std::string name = "H.264";
    if (coding.chroma == 444) name += " 4:4:4";
    if (coding.depth == 10) name += " 10-bit";
    return name;
}

// FFV1 is lossless and has no rate factor to report, so its note is empty.
std::string crf_note(const PictureCoding& coding) {
    return coding.codec == VideoCodec::h264 ? ", crf " + std::to_string(coding.crf) : "";
}

}  // namespace

std::string coding_note(const PictureCoding& coding) {
    return picture_name(coding) + crf_note(coding);
}

// The sound codec follows from the container alone: AAC in MP4, FLAC otherwise. This is for whole
// videos; a part has no sound and is reported with coding_note.
std::string coding_and_sound_note(const VideoRequest& request) {
    return picture_name(request.coding) + " and " + (request.container == VideoContainer::mp4 ? "AAC" : "FLAC") +
           crf_note(request.coding);
}

// One sub-frame is an ordinary still drawing, so there is no blur to mention and the note is
// empty.
std::string motion_blur_note(const VideoRequest& request) {
    if (request.motion_blur <= 1) return "";
    return ", motion-blurred (" + std::to_string(request.motion_blur) + " sub-frames over a " +
           std::to_string(request.shutter_degrees) + " degree shutter at " + std::to_string(request.fps) + " fps)";
}

// request.fps must already hold the final frame rate, because the limit on sub-frames and the
// message both depend on it.
std::string read_motion_blur(const Arguments& arguments, VideoRequest& request) {
    if (std::string error = whole_number(arguments, "--motion-blur", 1, MAX_MOTION_BLUR,
                                         "the motion blur (sub-frames a frame)", request.motion_blur);
        !error.empty())
        return error;
    if (std::string error = whole_number(arguments, "--shutter", 1, 360, "the shutter (degrees)",
                                         request.shutter_degrees);
        !error.empty())
        return error;
    // Worked out after both options have been read, since a wider shutter can allow more
    // sub-frames. The number asked for is refused when too high, not lowered, so the user learns
    // which setting to change.
    const int most = max_motion_blur(request.fps, request.shutter_degrees);
    if (request.motion_blur <= most) return "";
    char open[32];
    // The shutter is open for its share of 360 degrees of one frame: 180 degrees at 60 fps is
    // 180000 / 21600, shown as 8.33 ms.
    std::snprintf(open, sizeof open, "%.3g", request.shutter_degrees * 1000.0 / (360.0 * request.fps));
    const std::string differ =
        most == 1 ? "no two sub-frames differ" : "at most " + std::to_string(most) + " sub-frames differ";
    return "--motion-blur " + std::to_string(request.motion_blur) + " at " + std::to_string(request.fps) +
           " fps with a " + std::to_string(request.shutter_degrees) + " degree shutter: the shutter is open " + open +
           " ms and the scene changes once a millisecond, so " + differ +
           "; take fewer, a lower --fps or a wider --shutter";
}

std::string read_frame_rate(const Arguments& arguments, VideoRequest& request) {
    return whole_number(arguments, "--fps", 1, MAX_FPS, "the frame rate", request.fps);
}

// Fills the request as it goes, so after an error some fields are new and others old, and the
// request should be dropped.
std::string read_video_options(const Arguments& arguments, VideoRequest& request) {
    if (std::string error = read_frame_rate(arguments, request); !error.empty()) return error;
    if (const std::string* size = arguments.option("--size")) {
        // The sides are tested for evenness only after parse_size has succeeded; 640x361 is well
        // formed but refused for its odd height.
        if (!parse_size(*size, MAX_PICTURE_SIDE, request.width, request.height) || request.width % 2 != 0 ||
            request.height % 2 != 0) {
            return "the size must be WIDTHxHEIGHT with each side even (the video's colour has half the "
                   "resolution) and from 2 to " +
                   std::to_string(MAX_PICTURE_SIDE) + ", not " + quote(*size);
        }
    }
    if (const std::string* value = arguments.option("--supersample")) {
        long long factor = 0;
        if (!parse_whole_number(*value, 1, render::MAX_SUPERSAMPLE, factor))
            return supersample_refusal(*value);
        request.supersample = static_cast<int>(factor);
    }
    if (std::string error = read_motion_blur(arguments, request); !error.empty()) return error;
    if (std::string error = read_coding(arguments, request.coding); !error.empty()) return error;
    // Each option is paired with the field it fills, so both moments go through the same check and
    // the same message.
    const std::pair<const char*, long long*> moments[] = {{"--from", &request.from_microseconds},
                                                          {"--to", &request.to_microseconds}};
    for (const auto& [name, microseconds] : moments) {
        const std::string* value = arguments.option(name);
        if (value && !parse_seconds(*value, MAX_VIDEO_MICROSECONDS, *microseconds)) {
            return std::string(name) + " must be seconds from 0 to " + seconds_text(MAX_VIDEO_MICROSECONDS) +
                   " with at most six decimals, not " + quote(*value);
        }
    }
    // Checked after both moments are known, as either may still be a default. Equal moments are
    // refused too, for they would leave nothing to draw.
    if (request.from_microseconds >= request.to_microseconds) {
        std::string message = "--from (" + seconds_text(request.from_microseconds) + " s) must come before --to (" +
                              seconds_text(request.to_microseconds) + " s)";
        // Without --to the message would quote an end the user never typed, so it says where that
        // end comes from.
        if (!arguments.option("--to")) message += ", which is the song's end unless given";
        return message;
    }
    return "";
}

std::vector<std::pair<std::string, std::string>> video_settings(const VideoRequest& request) {
    std::vector<std::pair<std::string, std::string>> settings = {
        {"from", seconds_text(request.from_microseconds)},
        {"to", seconds_text(request.to_microseconds)},
        {"fps", std::to_string(request.fps)},
        {"size", std::to_string(request.width) + "x" + std::to_string(request.height)},
        {"supersample", std::to_string(request.supersample)},
        {"motion-blur", std::to_string(request.motion_blur)},
        {"shutter", std::to_string(request.shutter_degrees)},
        {"codec", request.coding.codec == VideoCodec::ffv1 ? "ffv1" : "h264"},
    };
    // Left out for FFV1 because read_coding refuses these options with that codec, and the
    // settings must be readable again by it.
    if (request.coding.codec == VideoCodec::h264) {
        settings.insert(settings.end(), {{"crf", std::to_string(request.coding.crf)},
                                         {"chroma", std::to_string(request.coding.chroma)},
                                         {"depth", std::to_string(request.coding.depth)}});
    }
    return settings;
}

// Checks no values: read_video_options does that when it reads the result. Names not in
// SETTING_NAMES are dropped, and a setting missing from the list given simply leaves the request's
// default in force.
Arguments settings_as_options(const std::vector<std::pair<std::string, std::string>>& settings) {
    Arguments arguments;
    for (const auto& [name, value] : settings) {
        for (const char* option : SETTING_NAMES) {
            if (name == option) arguments.options.push_back({"--" + name, {value}});
        }
    }
    return arguments;
}

}  // namespace capture
