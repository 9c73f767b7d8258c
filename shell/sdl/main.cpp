// The intro's entry on SDL2.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/process_end.h"
#include "command_line/command_line.h"
#include "shell/intro.h"
#include "shell/intro_parts.h"

namespace {

shell::WindowInfo window_info = shell::WINDOW_INFO_AT_START;

constexpr char USAGE[] =
    "usage: intro\n"
    "Asks whether to run fullscreen, then draws the scene at 1920x1080 and plays\n"
    "its song until Escape or closing the window ends it. Takes no arguments.\n"
    "Exit status: 0 when ended that way (or for --help), 1 when it cannot open\n"
    "its window or draw in it, 2 when given any other argument.\n";

// The intro takes no command line but --help, read as the other programs
// read theirs: the help on standard output, anything else a word (what was
// typed, quoted) and the usage on standard error. True to run; otherwise
// `exit_code` is what the program ends with.
bool read_command_line(const std::vector<std::string>& args, int& exit_code) {
    command_line::Arguments arguments;
    std::string error;
    switch (command_line::read_arguments({{}, false}, args, arguments, error)) {
        case command_line::Reading::help:
            std::fputs(USAGE, stdout);
            exit_code = std::fflush(stdout) == 0 ? command_line::EXIT_OK : command_line::EXIT_RUN_TIME_FAILURE;
            return false;
        case command_line::Reading::usage_error:
            std::fprintf(stderr, "intro: %s\n%s", error.c_str(), USAGE);
            exit_code = command_line::EXIT_USAGE;
            return false;
        case command_line::Reading::run:
            break;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (int exit_code = 0; !read_command_line(std::vector<std::string>(argv + 1, argv + argc), exit_code))
        return exit_code;
    SDL_SetMainReady();
    audio::end_process(shell::run_intro(&window_info, shell::intro_parts()));
}
