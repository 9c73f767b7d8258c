/*
 * Gathers what identifies the program and host behind a part, so that parts can be compared later.
 * describe_host hashes the running executable through file_digest, asks the encoder for its
 * version, digests a canary frame and adds the request's options and the scene's identity.
 */
#include "capture/commands/part_identity.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "render/gl_functions.h"
#include "render/scene_file.h"
#include "capture/commands/video_options.h"
#include "capture/parts/md5.h"

namespace capture {

bool file_digest(int fd, long long& bytes, std::string& md5, std::string& error) {
    Md5 digest;
    std::vector<std::uint8_t> buffer(1 << 20);
    bytes = 0;
    for (;;) {
        // pread takes its position from bytes, which is both the running size and the next offset.
        // The descriptor's own position is neither used nor moved, so a file already partly read
        // is still hashed from its start.
        const ssize_t got = pread(fd, buffer.data(), buffer.size(), bytes);
        // A read interrupted by a signal is repeated at the same offset, since bytes has not
        // moved.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        digest.update(buffer.data(), static_cast<std::size_t>(got));
        bytes += got;
    }
    md5 = digest.hex_digest();
    return true;
}

bool describe_host(const VideoRequest& request, render::HeadlessScene& scene, const VideoTools& tools, Patience patience,
                   const std::string& shader_file, PartRecord& record, std::string& error) {
    // The program itself, as it runs: parts from two builds are never
    // joined, whatever their version says.
    const int self = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    long long bytes = 0;
    std::string build;
    // The short circuit keeps file_digest from running on a failed open, and leaves errno for the
    // message below.
    if (self < 0 || !file_digest(self, bytes, build, error)) {
        error = "cannot read intro-capture itself (/proc/self/exe): " + (self < 0 ? std::strerror(errno) : error);
        if (self >= 0) close(self);
        return false;
    }
    close(self);
    std::string encoder;
    if (!encoder_version(tools.encoder, patience, encoder, error)) return false;
    std::string scene_name = "built-in";
    if (!shader_file.empty()) {
        std::string text;
        if (!render::read_scene_file(shader_file, text, error)) return false;
        // The text is hashed rather than the path, so the same shader under two file names gives
        // the same scene setting.
        Md5 md5;
        md5.update(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        scene_name = "md5 " + md5.hex_digest();
    }
    record.settings = {{"build", build}, {"encoder", encoder}, {"canary", canary_digest(request, scene)}};
    for (auto& setting : video_settings(request)) record.settings.push_back(std::move(setting));
    record.settings.emplace_back("scene", scene_name);
    record.renderer = render::current_gl_renderer();
    char host[256] = {};
    // One byte is held back, so the zero-filled array stays terminated even when the name fills
    // the rest.
    record.host = gethostname(host, sizeof host - 1) == 0 ? host : "?";
    return true;
}

}  // namespace capture
