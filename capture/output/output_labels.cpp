// What every platform's output module says about an output, alike.
#include "capture/output/command_line.h"
#include "capture/output/output_file.h"

namespace capture {

std::string output_label(const OutputFile& file) {
    return file.name() == "-" ? "standard output" : quote(file.name());
}

std::FILE* report_stream(const OutputFile& file) {
    return file.shares_standard_output() ? stderr : stdout;
}

std::string write_failure(const OutputFile& file, const std::string& reason) {
    return "cannot write " + output_label(file) + ": " + reason;
}

}  // namespace capture
