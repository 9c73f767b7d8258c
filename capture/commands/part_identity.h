// What a part's record says of the host and program that drew it: the
// build of intro-capture, the encoder, the canary frame, the renderer, the
// host, and every option of the pictures. video writes it at the head of
// each part's record; canary prints it, to check hosts before a run.
#pragma once

#include <string>

#include "capture/parts/part_record.h"
#include "render/headless_scene.h"
#include "capture/video/video_capture.h"

namespace capture {

// Fills the record's settings (build, encoder, canary, the options of the
// pictures, the scene: "built-in" or the md5 of the shader file's text),
// renderer and host. `scene` is open for the request; the canary is drawn
// in it. On failure returns false with the message in `error`.
bool describe_host(const VideoRequest& request, render::HeadlessScene& scene, const VideoTools& tools, Patience patience,
                   const std::string& shader_file, PartRecord& record, std::string& error);

// The md5 of the file `fd` holds, from its start, and its size. On failure
// returns false with the system's reason in `error`.
bool file_digest(int fd, long long& bytes, std::string& md5, std::string& error);

}  // namespace capture
