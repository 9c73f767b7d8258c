// Platform code (Windows): output_file.h for the Windows intro-capture. A
// file is written under a temporary name in its folder and moved over the
// target only when complete; "-" is standard output, in binary mode. Ctrl-C
// and closing the console remove the temporary files before the process
// ends. Windows has no FIFOs, modes or owners to keep.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/output/output_file.h"

namespace capture {
namespace {

// The temporary files open now, for the console handler, which runs on a
// thread of its own.
constexpr int TEMPORARY_SLOTS = 8;  // stems writes seven files at once
char temporary_names[TEMPORARY_SLOTS][MAX_PATH];
std::atomic<bool> slot_used[TEMPORARY_SLOTS];

BOOL WINAPI remove_temporaries(DWORD) {
    for (int slot = 0; slot < TEMPORARY_SLOTS; ++slot)
        if (slot_used[slot].load()) DeleteFileA(temporary_names[slot]);
    return FALSE;  // then the default handling ends the process
}

std::string windows_error(DWORD code) {
    char text[256];
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                       nullptr) == 0)
        return "error " + std::to_string(code);
    std::string reason = text;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
    return reason;
}

bool fail_open(OutputFile& file, std::string& error, const std::string& message) {
    error = message;
    output_abandon(file);
    return false;
}

}  // namespace

const char* const OUTPUT_HELP =
    "The output may be a new or existing file, or - for standard output. A file\n"
    "is written under a temporary name in its folder and moved into place only\n"
    "when complete: a failed or interrupted capture (Ctrl-C) leaves no partial\n"
    "file, and an earlier file as it was. Write .\\-name for a file named -name.";

bool output_open(OutputFile& file, const std::string& name, std::string& error) {
    file = OutputFile{};
    file.name = name;
    if (name == "-") {
        _setmode(_fileno(stdout), _O_BINARY);
        file.stream = stdout;
        file.shares_standard_output = true;
        return true;
    }
    if (name.empty()) return fail_open(file, error, "an empty name is not a file name");
    file.target = name;
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail_open(file, error, output_label(file) + " is a folder, not a file");
    for (int slot = 0; slot < TEMPORARY_SLOTS && file.slot < 0; ++slot)
        if (!slot_used[slot].load()) file.slot = slot;
    if (file.slot < 0) return fail_open(file, error, "too many outputs at once");
    const std::string temporary = name + ".partial-" + std::to_string(GetCurrentProcessId());
    if (temporary.size() >= MAX_PATH) return fail_open(file, error, write_failure(file, "the name is too long"));
    std::strcpy(temporary_names[file.slot], temporary.c_str());
    slot_used[file.slot].store(true);
    file.temporary = temporary;
    const int fd = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        const int failure = errno;
        file.temporary.clear();  // not ours to remove
        return fail_open(file, error, write_failure(file, std::strerror(failure)));
    }
    file.stream = _fdopen(fd, "wb");
    if (file.stream == nullptr) {
        const int failure = errno;
        _close(fd);
        return fail_open(file, error, write_failure(file, std::strerror(failure)));
    }
    return true;
}

// The system stores what it is given on its own; the commit's flush waits
// for the rest.
bool output_write_behind(OutputFile& file, std::string& error) {
    if (std::fflush(file.stream) != 0) {
        error = write_failure(file, std::strerror(errno));
        return false;
    }
    return true;
}

bool output_commit(OutputFile& file, std::string& error) {
    std::string failure;
    if (std::ferror(file.stream) || std::fflush(file.stream) != 0) failure = std::strerror(errno ? errno : EIO);
    if (file.stream == stdout) {
        file.stream = nullptr;
    } else {
        if (failure.empty() && _commit(_fileno(file.stream)) != 0) failure = std::strerror(errno);
        if (std::fclose(file.stream) != 0 && failure.empty()) failure = std::strerror(errno);
        file.stream = nullptr;
        if (failure.empty() && !MoveFileExA(file.temporary.c_str(), file.target.c_str(),
                                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            failure = windows_error(GetLastError());
        if (failure.empty()) file.temporary.clear();
    }
    if (!failure.empty()) error = write_failure(file, failure);
    output_abandon(file);
    return failure.empty();
}

void output_abandon(OutputFile& file) {
    if (file.stream && file.stream != stdout) std::fclose(file.stream);
    file.stream = nullptr;
    if (!file.temporary.empty()) DeleteFileA(file.temporary.c_str());
    file.temporary.clear();
    if (file.slot >= 0) slot_used[file.slot].store(false);
    file.slot = -1;
}

void install_interrupt_cleanup() {
    SetConsoleCtrlHandler(remove_temporaries, TRUE);
}

}  // namespace capture
