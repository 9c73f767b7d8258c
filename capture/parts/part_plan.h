// Whether parts make one video: made the same way (the same build,
// encoder, canary and options) and holding every frame of the whole range
// exactly once. Plain logic over the parts' records.
#pragma once

#include <string>
#include <vector>

#include "capture/parts/part_record.h"

namespace capture {

struct NamedPart {
    std::string label;  // what messages call the part: its name, quoted
    std::string path;   // its file
    PartRecord record;
};

// Where the whole video's frames fall in time, for the messages: frame k
// is at from + k / fps.
struct FrameClock {
    long long from_microseconds = 0;
    int fps = 60;
};

// Sorts `parts` by their first frame and checks them. Returns "" when they
// make one video, otherwise the refusal, naming the parts or the frames at
// fault.
std::string check_parts(std::vector<NamedPart>& parts, const FrameClock& clock);

}  // namespace capture
