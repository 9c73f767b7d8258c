// intro-capture join: parts of a video, drawn by `video --part` anywhere,
// checked against their records and joined into the whole video, the
// pictures copied as they are and the sound rendered once for the whole.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "capture/commands/commands.h"
#include "capture/commands/part_identity.h"
#include "capture/commands/video_options.h"
#include "capture/output/output_file.h"
#include "capture/parts/part_plan.h"
#include "capture/parts/part_record.h"
#include "capture/video/video_capture.h"

namespace capture {
namespace {

// The most a record may hold: the digests of a long part's frames.
constexpr off_t MAX_RECORD_BYTES = 64 << 20;

struct JoinPart {
    std::string name;  // the part's file as given or found
    int fd = -1;
};

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The parts named by the operands: a part's file, or a folder whose every
// record names one (PART.nut beside PART.nut.sidecar). Returns "" or the
// message.
std::string list_parts(const std::vector<std::string>& operands, std::vector<std::string>& names) {
    for (const std::string& operand : operands) {
        struct stat info {};
        if (stat(operand.c_str(), &info) != 0) return "cannot read " + quote(operand) + ": " + std::strerror(errno);
        if (!S_ISDIR(info.st_mode)) {
            names.push_back(operand);
            continue;
        }
        DIR* folder = opendir(operand.c_str());
        if (!folder) return "cannot read the folder " + quote(operand) + ": " + std::strerror(errno);
        std::vector<std::string> found;
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name[0] != '.' && ends_with(name, PART_RECORD_SUFFIX))
                found.push_back(operand + "/" + name.substr(0, name.size() - std::strlen(PART_RECORD_SUFFIX)));
        }
        closedir(folder);
        if (found.empty()) return "the folder " + quote(operand) + " holds no part (no PART.nut with its record PART.nut.sidecar)";
        std::sort(found.begin(), found.end());
        names.insert(names.end(), found.begin(), found.end());
    }
    return "";
}

// Reads the whole of the regular file `path`, at most `limit` bytes.
std::string read_small_file(const std::string& path, off_t limit, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit) {
        close(fd);
        return "not a part's record (not a regular file of at most " + std::to_string(limit >> 20) + " MB)";
    }
    text.assign(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    close(fd);
    text.resize(done);
    return "";
}

class OpenParts {
public:
    ~OpenParts() {
        for (JoinPart& part : parts) close_if_open(part.fd);
    }
    std::vector<JoinPart> parts;
};

// The join's request: the whole range as the parts' records say, written
// into the container the output asks for; the pictures copied or encoded as
// the command line says.
struct JoinPlan {
    VideoRequest request;
    bool copy_pictures = true;
};

// What the command line says of the output's pictures: --codec h264 and
// its options encode lossless parts once. Returns "" or the message, for a
// usage error when `usage` is set.
std::string read_output_coding(const Arguments& arguments, JoinPlan& plan, bool& usage) {
    usage = true;
    Arguments options;
    for (const char* name : {"--codec", "--crf", "--chroma", "--depth"}) {
        if (const std::string* value = arguments.option(name)) options.options.push_back({name, {*value}});
    }
    const bool parts_lossless = plan.request.coding.codec == VideoCodec::ffv1;
    if (!options.options.empty() && !parts_lossless) {
        usage = false;
        return "the parts are H.264 already and are copied as they are (encoding them again would lose quality "
               "twice): --codec, --crf, --chroma and --depth are for FFV1 parts";
    }
    VideoRequest asked;
    if (std::string error = read_video_options(options, asked); !error.empty()) return error;
    if (parts_lossless && !options.options.empty() && asked.coding.codec == VideoCodec::h264) {
        if (!arguments.option("--codec"))
            return "--crf, --chroma and --depth say how FFV1 parts are encoded once with --codec h264: give it";
        plan.request.coding = asked.coding;
        plan.copy_pictures = false;
    }
    if (plan.request.coding.codec == VideoCodec::ffv1 && plan.request.container == VideoContainer::mp4) {
        return "the parts are FFV1, which is kept in Matroska: join them into OUT.mkv, or encode them once with "
               "--codec h264 into OUT.mp4";
    }
    return "";
}

}  // namespace

int run_join(const Command& command, const Arguments& arguments) {
    const std::vector<std::string>& operands = arguments.operands;
    if (operands.size() < 2) {
        return usage_error(command, operands.empty() ? "missing the output file OUT.mp4 or OUT.mkv and the parts"
                                                     : "missing the parts (files PART.nut, or folders of them)");
    }
    std::string error;
    if (!check_file_operand(operands[0], error)) return usage_error(command, error);
    const std::string target = operands[0];
    JoinPlan plan;
    if (error = read_output_container(target, arguments, plan.request.container); !error.empty())
        return usage_error(command, error);
    Patience patience;
    patience.speaker = "intro-capture join";
    if (error = read_patience(patience); !error.empty()) return usage_error(command, error);

    VideoTools tools;
    if (!find_video_tools(tools, error)) return run_time_error(command, error);
    OutputFile file;
    if (!output_open(file, target, error)) return run_time_error(command, error);

    // Every part with its record, read and held to the others.
    std::vector<std::string> names;
    if (error = list_parts({operands.begin() + 1, operands.end()}, names); !error.empty())
        return run_time_error(command, error);
    std::vector<NamedPart> records;
    for (const std::string& name : names) {
        NamedPart part{quote(name), name, {}};
        std::string text;
        const std::string record_name = name + PART_RECORD_SUFFIX;
        if (const std::string problem = read_small_file(record_name, MAX_RECORD_BYTES, text); !problem.empty()) {
            return run_time_error(command, "cannot read the record of " + quote(name) + ", " + quote(record_name) +
                                               ": " + problem);
        }
        if (!read_part_record(text, part.record, error))
            return run_time_error(command, quote(record_name) + " is not a part's record: " + error);
        records.push_back(std::move(part));
    }
    // The whole range as the first record says; the check holds the others
    // to it.
    VideoRequest& request = plan.request;
    const VideoContainer container = request.container;
    if (error = read_video_options(settings_as_options(records.front().record.settings), request); !error.empty())
        return run_time_error(command, "the record of " + records.front().label + " does not say how it was made: " +
                                           error);
    request.container = container;
    if (error = check_parts(records, {request.from_microseconds, request.fps}); !error.empty())
        return run_time_error(command, "cannot join: " + error);
    if (records.front().record.total_frames != video_frame_count(request))
        return run_time_error(command, "cannot join: the records count " +
                                           counted(records.front().record.total_frames, "frame") +
                                           " where their range has " + std::to_string(video_frame_count(request)));
    bool usage = false;
    if (error = read_output_coding(arguments, plan, usage); !error.empty())
        return usage ? usage_error(command, error) : run_time_error(command, error);

    // Each part's file must be the one its record describes, whole: a part
    // cut short in its transfer, or changed since, is not joined.
    OpenParts open_parts;
    JoinedParts joined;
    for (const NamedPart& part : records) {
        const std::string& name = part.label;
        const int fd = open(part.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return run_time_error(command, "cannot read " + name + ": " + std::strerror(errno));
        open_parts.parts.push_back({part.path, fd});
        long long bytes = 0;
        std::string md5;
        if (!file_digest(fd, bytes, md5, error))
            return run_time_error(command, "cannot read " + name + ": " + error);
        if (bytes != part.record.file_bytes || md5 != part.record.file_md5) {
            return run_time_error(command, "cannot join: " + name + " is not the file its record describes (" +
                                               std::to_string(bytes) + " bytes where it says " +
                                               std::to_string(part.record.file_bytes) +
                                               (bytes == part.record.file_bytes ? ", other bytes" : "") +
                                               "): cut short or changed since it was made; make it again");
        }
        joined.fds.push_back(fd);
        const std::uint32_t first = part.record.first_frame;
        joined.microseconds.push_back(frame_start_microseconds(request, first + part.record.frame_count) -
                                      frame_start_microseconds(request, first));
    }

    const VideoOutput output{fileno(file.stream()), file.is_file(), output_label(file)};
    if (!join_video(request, joined, plan.copy_pictures, tools, output, patience, error))
        return run_time_error(command, error);
    if (!output_commit(file, error)) return run_time_error(command, error);
    std::fprintf(report_stream(file), "wrote %s: %s joined, %s of %dx%d at %d fps, %s s to %s s, %s (%s)\n",
                 output_label(file).c_str(), counted(static_cast<long long>(records.size()), "part").c_str(),
                 counted(video_frame_count(request), "frame").c_str(), request.width,
                 request.height, request.fps, seconds_text(request.from_microseconds).c_str(),
                 seconds_text(request.to_microseconds).c_str(), coding_and_sound_note(request).c_str(),
                 plan.copy_pictures ? "the pictures copied" : "the pictures encoded once");
    return EXIT_OK;
}

}  // namespace capture
