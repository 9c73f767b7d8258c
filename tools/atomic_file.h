// Writing an output file so that no half-written file is ever left: the
// bytes go to a temporary file beside the target, which is renamed over the
// target only when complete.
#pragma once

#include <cstdio>
#include <string>

namespace tools {

struct AtomicFile {
    std::string target;
    std::string temporary;
    std::FILE* stream = nullptr;
};

// Checks the target's folder and opens the temporary file. On failure returns
// false with a message for the user in `error`.
bool atomic_open(AtomicFile& file, const std::string& target, std::string& error);

// Flushes, closes and renames into place; on any failure removes the
// temporary file and returns false with a message.
bool atomic_commit(AtomicFile& file, std::string& error);

// Closes and removes the temporary file (after a failed write).
void atomic_abandon(AtomicFile& file);

}  // namespace tools
