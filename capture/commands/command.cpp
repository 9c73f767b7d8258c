/*
 * Carries a command from its argument words to an exit code. run_command reads the words against
 * the command's own options, then prints the help, reports a usage error or hands over to the
 * command's run function. The two error functions print to standard error and return the matching
 * code, so a caller can report and leave in one return statement.
 */
#include "capture/commands/command.h"

#include "capture/output/output_file.h"

namespace capture {

void print_command_help(const Command& command, std::FILE* out) {
    std::fprintf(out, "usage: intro-capture %s\n\n%s\n", command.usage, command.summary);
    if (!command.run) {
        std::fprintf(out, "\nNot in this build: 'intro-capture --help' lists what it has.\n");
        return;
    }
    if (command.details[0] != '\0') std::fprintf(out, "\n%s\n", command.details);
    if (command.output_help) std::fprintf(out, "\n%s\n", command.output_help);
    std::fprintf(out, "\n%s\n", EXIT_STATUS_HELP);
}

int usage_error(const Command& command, const std::string& message) {
    std::fprintf(stderr, "intro-capture %s: %s\nusage: intro-capture %s\n", command.name, message.c_str(),
                 command.usage);
    return EXIT_USAGE;
}

int run_time_error(const Command& command, const std::string& message) {
    std::fprintf(stderr, "intro-capture %s: %s\n", command.name, message.c_str());
    return EXIT_RUN_TIME_FAILURE;
}

int run_command(const Command& command, const std::vector<std::string>& args) {
    Arguments arguments;
    std::string error;
    switch (command_line::read_arguments({command.options}, args, arguments, error)) {
        case command_line::Reading::help:
            print_command_help(command, stdout);
            // Output is buffered, so a failed write may show only at the flush.
            return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_RUN_TIME_FAILURE;
        case command_line::Reading::usage_error:
            return usage_error(command, error);
        case command_line::Reading::run:
            break;
    }
    // Checked after reading, so --help still works for a command without a run function.
    if (!command.run) return run_time_error(command, "not in this build; 'intro-capture --help' lists what it has");
    return command.run(command, arguments);
}

}  // namespace capture
