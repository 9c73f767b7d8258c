// What every platform's output module shares: an output's lifetime, and
// what messages call it.
#include "capture/output/output_file.h"

#include <utility>
#include <vector>

#include "command_line/command_line.h"

namespace capture {

using command_line::quote;

OutputFile::~OutputFile() {
    OutputRecord::abandon(record_);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : record_(std::exchange(other.record_, Record{})) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        OutputRecord::abandon(record_);
        record_ = std::exchange(other.record_, Record{});
    }
    return *this;
}

bool output_open(OutputFile& file, const std::string& name, std::string& error, OutputKinds kinds) {
    file = OutputFile{};
    if (name.empty()) {
        error = "an empty name is not a file name";
        return false;
    }
    if (name == "-" && kinds == OutputKinds::files_only) {
        error = "- (standard output) is not a file; the output must be a regular file";
        return false;
    }
    OutputRecord::of(file).name = name;
    if (OutputRecord::open(file, error, kinds)) return true;
    file = OutputFile{};  // nothing is left behind
    return false;
}

bool output_commit_all(std::span<OutputFile> files, std::string& error) {
    // Every file complete and on its disk, with its final mode; and nothing
    // changed that keeps one from being replaced.
    for (OutputFile& file : files) {
        if (error = OutputRecord::finish_writing(file); !error.empty()) return false;
    }
    for (OutputFile& file : files) {
        if (file.is_file() && !(error = OutputRecord::check_replace(file)).empty()) return false;
    }
    if (!OutputRecord::begin_placing()) {
        error = "interrupted";
        return false;
    }
    // A set keeps every earlier file until the last is in place; a single
    // file is put in place by one rename, which is all or nothing already.
    const bool keep_earlier = files.size() > 1;
    std::vector<Placement> placed;
    std::string failure;
    for (OutputFile& file : files) {
        if (!file.is_file()) continue;
        if (OutputRecord::interrupted_while_placing()) {
            failure = "interrupted";
            break;
        }
        Placement placement;
        if (failure = OutputRecord::put_in_place(file, keep_earlier, placement); !failure.empty()) break;
        placed.push_back(placement);
    }
    // A set is not final until its earlier files are let go: an interrupt
    // that came while the last was put in place still puts them all back.
    if (failure.empty() && keep_earlier && OutputRecord::interrupted_while_placing()) failure = "interrupted";
    if (failure.empty()) {
        for (const Placement& placement : placed) OutputRecord::let_go(placement);
        OutputRecord::end_placing();
        for (OutputFile& file : files) OutputRecord::abandon(OutputRecord::of(file));  // nothing left to remove
        return true;
    }
    std::string not_back;
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        if (const std::string what = OutputRecord::put_back(*it); !what.empty()) not_back += "; " + what;
    }
    if (!not_back.empty()) {
        failure += not_back;
    } else if (!placed.empty()) {
        failure += "; the files already in place were put back as they were";
    }
    error = failure;
    OutputRecord::end_placing();
    return false;
}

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
