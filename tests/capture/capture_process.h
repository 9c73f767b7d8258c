// intro-capture started as a separate process, the way a user starts it:
// arguments passed as they are (no shell), standard output and error caught
// in files, and the process's end observed as a shell would see it.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace capture_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A new empty folder for one test, named after `prefix`; the caller removes
// it. The superuser's tests make device nodes of their own in it (see
// memory_device), and a file system mounted without devices (a temporary
// file system often is) cannot open them: the test's working folder in the
// build tree serves then.
inline fs::path scratch_folder(const std::string& prefix) {
    const char* tmpdir = std::getenv("TMPDIR");
    fs::path base = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
    struct statvfs mount {};
    if (geteuid() == 0 && statvfs(base.c_str(), &mount) == 0 && (mount.f_flag & ST_NODEV) != 0)
        base = fs::current_path();
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// A test with a scratch folder of its own, `root` (removed afterwards), and
// in it `logs` for the captures' standard output and error.
class ScratchTest : public ::testing::Test {
protected:
    explicit ScratchTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        root = scratch_folder(prefix_);
        ASSERT_FALSE(root.empty()) << "no scratch folder for " << prefix_;
        logs = fresh_folder("logs");
    }
    void TearDown() override {
        if (!root.empty()) fs::remove_all(root);
    }

    fs::path fresh_folder(const std::string& name) const {
        const fs::path folder = root / name;
        fs::create_directory(folder);
        return folder;
    }

    fs::path root;
    fs::path logs;

private:
    std::string prefix_;
};

// The memory device /dev/NAME (null or full) for a capture to write to. The
// superuser could rename over the shared node, and a faulty capture would
// then replace it for every program on the machine: it gets a node of its
// own in `folder` instead, where the system allows one.
inline fs::path memory_device(const char* name, const fs::path& folder) {
    const fs::path shared = fs::path("/dev") / name;
    if (geteuid() != 0) return shared;
    struct stat info {};
    if (stat(shared.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return shared;
    const fs::path own = folder / name;
    if (mknod(own.c_str(), S_IFCHR | 0666, info.st_rdev) != 0) return shared;
    return own;
}

// What `sh -c` would report as $?: the exit code, or 128 + the signal.
inline int shell_status(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

struct Started {
    pid_t pid = -1;
    fs::path out;
    fs::path err;
};

// Starts intro-capture with `args` in the folder `working`, its output
// caught in `logs`, under `umask_bits`. The signals it may be sent start with their default action,
// whatever the test runner's are.
inline Started start_capture(const std::vector<std::string>& args, const fs::path& logs, mode_t umask_bits = 022,
                             const fs::path& working = ".") {
    Started started{-1, logs / "out", logs / "err"};
    std::vector<std::string> words{INTRO_CAPTURE_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string out = started.out.string();
    const std::string err = started.err.string();
    const std::string folder = working.string();
    started.pid = fork();
    if (started.pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(signal_number, SIG_DFL);
        umask(umask_bits);
        if (chdir(folder.c_str()) != 0) _exit(127);
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_fd < 0 || err_fd < 0) _exit(127);
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return started;
}

// Waits for the process to end, at most `limit`; returns its wait status,
// or -1 after killing it when it did not end in time.
inline int wait_for_end(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
}

struct Finished {
    int status;  // as the shell sees it
    std::string out;
    std::string err;
};

inline Finished run_capture(const std::vector<std::string>& args, const fs::path& logs, mode_t umask_bits = 022,
                            const fs::path& working = ".") {
    const Started started = start_capture(args, logs, umask_bits, working);
    const int status = wait_for_end(started.pid, std::chrono::seconds(300));
    return {status < 0 ? -1 : shell_status(status), read_file(started.out), read_file(started.err)};
}

}  // namespace capture_test
