// The subcommands of intro-capture, read and run through command_line.h.
#pragma once

#include "capture/output/command_line.h"

namespace capture {

extern const Command AUDIO_COMMAND;
extern const Command FRAME_COMMAND;
extern const Command STEMS_COMMAND;
extern const Command SONG_PICTURE_COMMAND;
extern const Command VIDEO_COMMAND;
extern const Command SHEET_COMMAND;
extern const Command SHADER_COMMAND;

}  // namespace capture
