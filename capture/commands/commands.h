// The subcommands of intro-capture: what each runs, read and started
// through command_line.h. Their names, usages and help are on the one
// command table, in intro_capture.cpp.
#pragma once

#include <string>

#include "capture/commands/command.h"

namespace capture {

// Each returns the exit code.
int run_audio(const Command& command, const Arguments& arguments);
int run_stems(const Command& command, const Arguments& arguments);
// Writes the built-in scene's text: no drawing, so every build has it.
int run_shader(const Command& command, const Arguments& arguments);

// The option of the commands that draw that names a scene file to draw
// instead of the built-in scene (intro-capture shader writes that one out).
inline constexpr const char* SHADER_OPTION = "--shader";

// These draw: they need a headless GL context and libpng, which the
// Windows build lacks.
int run_frame(const Command& command, const Arguments& arguments);
int run_video(const Command& command, const Arguments& arguments);
int run_sheet(const Command& command, const Arguments& arguments);
int run_song_picture(const Command& command, const Arguments& arguments);
int run_join(const Command& command, const Arguments& arguments);
int run_canary(const Command& command, const Arguments& arguments);

// --supersample N of frame, video and sheet: 1 (the default) to
// MAX_SUPERSAMPLE. Returns 0, or the exit code after the message.
int read_supersample(const Command& command, const Arguments& arguments, int& supersample);

// Why `value` is not a supersampling factor.
std::string supersample_refusal(const std::string& value);

// What the report of a written picture adds after its size: "" for one
// sample, ", supersampled 2x2" for more.
std::string supersample_note(int supersample);

}  // namespace capture
