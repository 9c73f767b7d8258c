// intro-capture: offline captures of what the intro plays and shows.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/capture_commands.h"

namespace {

// Turns the command line into a call of one capture function. main looks up the first argument in
// a constant table and passes the remaining arguments to the matching row's function, whose result
// becomes the exit status. The help text is printed from the same table, so a new row adds both
// the command and its help.
struct Subcommand {
    const char* name;
    const char* usage;
    const char* summary;
    int (*run)(const std::vector<std::string>& args);
};

// Later lines of a summary carry their own four spaces, since print_help indents just the first.
constexpr Subcommand SUBCOMMANDS[] = {
    {"audio", "audio OUT.wav",
     "render the whole song (165.71 s) and write it as a WAVE file:\n"
     "    32-bit IEEE float, 2 channels, 44100 Hz, exactly as the intro plays it",
     tools::capture_audio},
    {"frame", "frame MM OUT.png [--size WIDTHxHEIGHT]",
     "draw the scene at MM milliseconds and write it as a PNG file (8-bit RGBA);\n"
     "    the size defaults to 1920x1080, and the picture is measured against\n"
     "    1920x1080 whatever the size, as in the intro's window; needs no display",
     tools::capture_frame},
};

void print_help(std::FILE* out) {
    std::fprintf(out, "usage: intro-capture COMMAND ARGUMENTS...\n\ncommands:\n");
    for (const Subcommand& command : SUBCOMMANDS)
        std::fprintf(out, "  intro-capture %s\n    %s\n", command.usage, command.summary);
    std::fprintf(out,
                 "\nFiles are written to a temporary file beside the target and renamed when\n"
                 "complete, so an interrupted capture leaves no partial file.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Usage errors print the help to stderr and return 2; requested help goes to stdout and
    // returns 0.
    if (argc < 2) {
        std::fprintf(stderr, "intro-capture: missing a command\n\n");
        print_help(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        print_help(stdout);
        return 0;
    }
    for (const Subcommand& command : SUBCOMMANDS) {
        // For `frame 500 a.png`, args holds "500" and "a.png"; with nothing after the command it
        // is empty.
        if (name == command.name) return command.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "intro-capture: unknown command '%s'\n\n", name.c_str());
    print_help(stderr);
    return 2;
}
