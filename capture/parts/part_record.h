// A part's record: how a part of a video was made and what it holds,
// written as text beside it (PART.nut.sidecar), so that parts drawn on
// different machines can be checked before they are joined.
//
//   intro-capture part 1
//   build: 0cc175b9c0f1b6a831c399e269772661      the digest of intro-capture itself
//   encoder: ffmpeg version 5.1.9-0+deb12u1
//   canary: 92eb5ffee6ae2fec3ad71c777531578f     a fixed frame drawn on that host
//   from: 0.000000 ... scene: built-in            every option of the pictures
//   renderer: llvmpipe (LLVM 15.0.6, 256 bits)  for messages only
//   host: node7                                 for messages only
//   frames: 30 to 59 of 120
//   file: 40960 bytes, md5 9e107d9d372bb6826bd81d3542a419d6
//   frame 30: 1f3870be274f6c49b3e31a0c6728957f    each frame as drawn (RGBA, top row first)
//   ...
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace capture {

// What follows a part's file name to name its record.
inline constexpr const char* PART_RECORD_SUFFIX = ".sidecar";

struct PartRecord {
    // What must be the same on every part of a video, in the order written:
    // "build", "encoder", "canary", then the pictures' options by their
    // names without dashes ("from", "size", ...).
    std::vector<std::pair<std::string, std::string>> settings;
    std::string renderer;
    std::string host;
    std::uint32_t first_frame = 0;  // of the whole video's frames
    std::uint32_t frame_count = 0;
    std::uint32_t total_frames = 0;  // the whole video's
    long long file_bytes = 0;
    std::string file_md5;
    std::vector<std::string> frame_md5;  // frame_count of them, from first_frame on

    // The value of the setting `key`, or nullptr.
    const std::string* setting(const std::string& key) const;
};

std::string part_record_text(const PartRecord& record);

// Reads what part_record_text wrote. On failure returns false with the
// line and what is wrong with it in `error`.
bool read_part_record(const std::string& text, PartRecord& record, std::string& error);

}  // namespace capture
