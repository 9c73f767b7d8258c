// intro-capture: offline captures of what the intro plays and shows.
#include <cstdio>
#include <string>
#include <vector>

#include "capture/commands/commands.h"
#include "capture/output/output_file.h"

namespace {

const capture::Command* const COMMANDS[] = {
    &capture::AUDIO_COMMAND, &capture::STEMS_COMMAND, &capture::FRAME_COMMAND,
    &capture::VIDEO_COMMAND, &capture::SHEET_COMMAND, &capture::SONG_PICTURE_COMMAND, &capture::SHADER_COMMAND,
};

void print_help(std::FILE* out) {
    std::fprintf(out, "usage: intro-capture COMMAND ARGUMENTS...\n\ncommands:\n");
    for (const capture::Command* command : COMMANDS) {
        std::fprintf(out, "  intro-capture %s\n", command->usage);
        // The summary, indented under its usage line.
        std::fputs("    ", out);
        for (const char* c = command->summary; *c != '\0'; ++c) {
            std::fputc(*c, out);
            if (*c == '\n') std::fputs("    ", out);
        }
        std::fputc('\n', out);
    }
    std::fprintf(out,
                 "\n'intro-capture COMMAND --help' tells more about each, and how outputs are\n"
                 "written: a file only when complete, so an interrupted capture leaves no\n"
                 "partial file; - for standard output.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else, so that no library's own handlers come first
    // (SDL installs its own only where none is set) and an interrupt always
    // removes the temporary files.
    capture::install_interrupt_cleanup();
    if (argc < 2) {
        std::fprintf(stderr, "intro-capture: missing a command\n\n");
        print_help(stderr);
        return capture::EXIT_USAGE;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        print_help(stdout);
        return std::fflush(stdout) == 0 ? capture::EXIT_OK : capture::EXIT_RUN_TIME_FAILURE;
    }
    for (const capture::Command* command : COMMANDS) {
        if (name == command->name) return capture::run_command(*command, std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "intro-capture: unknown command '%s'\n\n", name.c_str());
    print_help(stderr);
    return capture::EXIT_USAGE;
}
