/*
 * Writes a file in two stages, with an AtomicFile carrying the state between them. A successful
 * atomic_open fills in the target name, the temporary name and an open stream; the caller writes
 * to that stream and then ends with either atomic_commit or atomic_abandon. Both of these close
 * the stream and set it to null, so it must not be used afterwards.
 */
#include "tools/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

namespace tools {
namespace {

// The few calls that differ on Windows: there a rename does not replace an
// existing file, a file is synced with _commit, and modes are not Unix ones.
#if defined(_WIN32)
int sync_file(std::FILE* stream) {
    return _commit(_fileno(stream));
}
int replace_file(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
}
void set_file_mode(int) {}
#else
int sync_file(std::FILE* stream) {
    return fsync(fileno(stream));
}
int replace_file(const char* from, const char* to) {
    return std::rename(from, to);
}
void set_file_mode(int fd) {
    fchmod(fd, 0644);
}
#endif

// Gives "." for "a.png", "/" for "/a.png" and "out" for "out/a.png".
std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool atomic_open(AtomicFile& file, const std::string& target, std::string& error) {
    file = AtomicFile{};
    if (target.empty() || target.back() == '/') {
        error = "'" + target + "' is not a file name";
        return false;
    }
    const std::string folder = folder_of(target);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "the folder '" + folder + "' does not exist";
        return false;
    }
    if (stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "'" + target + "' is a folder, not a file";
        return false;
    }
    // The temporary file shares the target's folder because a rename cannot move a file between
    // file systems. mkstemp replaces the six X letters in place, so pattern then holds the real
    // name.
    std::string pattern = target + ".partial-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = "cannot write in the folder '" + folder + "': " + std::strerror(errno);
        return false;
    }
    // mkstemp creates the file for its owner alone, and the rename would carry that mode over to
    // the target.
    set_file_mode(fd);
    file.stream = fdopen(fd, "wb");
    if (!file.stream) {
        error = std::string("cannot open a temporary file: ") + std::strerror(errno);
        close(fd);
        std::remove(pattern.c_str());
        return false;
    }
    file.target = target;
    file.temporary = pattern;
    return true;
}

bool atomic_commit(AtomicFile& file, std::string& error) {
    bool ok = std::fflush(file.stream) == 0 && !std::ferror(file.stream);
    // The bytes must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (ok) ok = sync_file(file.stream) == 0;
    // fclose may overwrite errno, so the reason of a failed flush or sync is kept first.
    const int saved = errno;
    if (std::fclose(file.stream) != 0) ok = false;
    file.stream = nullptr;
    if (ok && replace_file(file.temporary.c_str(), file.target.c_str()) == 0) return true;
    error = "cannot write '" + file.target + "': " + std::strerror(ok ? errno : saved);
    std::remove(file.temporary.c_str());
    return false;
}

void atomic_abandon(AtomicFile& file) {
    if (file.stream) std::fclose(file.stream);
    file.stream = nullptr;
    if (!file.temporary.empty()) std::remove(file.temporary.c_str());
}

}  // namespace tools
