// The one harness of the tests that start intro-capture: the program started
// as a separate process, the way a user starts it (arguments passed as they
// are, no shell), in a folder of the test's, with the environment, umask and
// user the test asks for; its standard output and error caught in files, a
// pipe or a terminal, or closed; its end observed as a shell would see it;
// and the files it leaves read back.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace capture_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every name under `folder`, links not followed: what a capture left there.
inline std::vector<std::string> sorted_names_under(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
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

// Removes a scratch folder, whatever permissions a test took away inside.
inline void remove_scratch(const fs::path& folder) {
    if (folder.empty()) return;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(folder, ignored);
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
    void TearDown() override { remove_scratch(root); }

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

// Where one of intro-capture's standard streams goes.
enum class Stream {
    file,      // a file in the logs folder, read back when it ends
    pipe,      // a pipe whose read end the test holds (Started::output_pipe; standard output only)
    terminal,  // a pseudo-terminal whose text the test reads (Finished::terminal)
    closed,    // not open at all
};

// How intro-capture is started.
struct Launch {
    fs::path working = ".";
    mode_t umask_bits = 022;
    // "NAME=VALUE" sets a variable, "NAME" alone removes it.
    std::vector<std::string> environment;
    Stream output = Stream::file;
    Stream errors = Stream::file;
    // Run as this user (and its group, with no others), where the test runs
    // as the superuser; -1 keeps the test's own.
    int user = -1;
    // The program to start; empty: the intro-capture of this build.
    fs::path program;
};

// The nobody user, as which the superuser's tests run what needs an
// ordinary user.
inline constexpr int NOBODY = 65534;

struct Started {
    pid_t pid = -1;
    fs::path out;
    fs::path err;
    int output_pipe = -1;     // the read end of standard output, for Stream::pipe; the test closes it
    int terminal = -1;        // the terminal's other side, for Stream::terminal
    int terminal_slave = -1;  // held open until the process has ended, so that no text is lost
};

// Starts intro-capture with `args`, its output caught in `logs` as `launch`
// says. The signals it may be sent start with their default action,
// whatever the test runner's are.
inline Started start_capture(const std::vector<std::string>& args, const fs::path& logs, const Launch& launch = {}) {
    Started started{-1, logs / "out", logs / "err"};
    std::vector<std::string> words{launch.program.empty() ? std::string(INTRO_CAPTURE_PATH)
                                                          : launch.program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The environment, made before fork: the child may only exec.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const std::string& change : launch.environment)
            replaced = replaced || change.substr(0, change.find('=')) == name;
        if (!replaced) environment.push_back(variable);
    }
    for (const std::string& change : launch.environment)
        if (change.find('=') != std::string::npos) environment.push_back(change);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int pipe_ends[2] = {-1, -1};
    if (launch.output == Stream::pipe && pipe2(pipe_ends, O_CLOEXEC) != 0) return started;
    std::string terminal_name;
    if (launch.output == Stream::terminal || launch.errors == Stream::terminal) {
        started.terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (started.terminal < 0 || grantpt(started.terminal) != 0 || unlockpt(started.terminal) != 0) return started;
        terminal_name = ptsname(started.terminal);
        started.terminal_slave = open(terminal_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    const std::string out = started.out.string();
    const std::string err = started.err.string();
    const std::string folder = launch.working.string();
    started.pid = fork();
    if (started.pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(signal_number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        umask(launch.umask_bits);
        if (chdir(folder.c_str()) != 0) _exit(127);
        int terminal = -1;
        if (!terminal_name.empty()) {
            // A session of its own, the terminal its controlling one, which
            // passes bytes as they are.
            setsid();
            terminal = open(terminal_name.c_str(), O_RDWR | O_CLOEXEC);
            if (terminal < 0) _exit(127);
            termios raw {};
            tcgetattr(terminal, &raw);
            cfmakeraw(&raw);
            tcsetattr(terminal, TCSANOW, &raw);
        }
        const auto place = [&](Stream stream, int target, const char* file) {
            int fd = -1;
            if (stream == Stream::closed) {
                close(target);
                return;
            }
            if (stream == Stream::file) fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (stream == Stream::pipe) fd = pipe_ends[1];
            if (stream == Stream::terminal) fd = terminal;
            if (fd < 0 || dup2(fd, target) < 0) _exit(127);
        };
        // Standard output last, so that no descriptor opened here takes its
        // number when it is to be closed.
        const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0) _exit(127);
        place(launch.errors, STDERR_FILENO, err.c_str());
        place(launch.output, STDOUT_FILENO, out.c_str());
        if (launch.user >= 0) {
            if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(launch.user)) != 0 ||
                setuid(static_cast<uid_t>(launch.user)) != 0)
                _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    started.output_pipe = pipe_ends[0];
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
    std::string terminal;  // what it wrote to its terminal
    double seconds;        // how long it ran
};

// Reads everything the terminal shows until the process has closed it.
inline std::string read_terminal(int terminal) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return text;  // EIO once no process holds the terminal
        }
    }
}

// Runs intro-capture to its end (at most five minutes) and returns what it
// said.
inline Finished run_capture(const std::vector<std::string>& args, const fs::path& logs, const Launch& launch = {}) {
    const auto start = std::chrono::steady_clock::now();
    const Started started = start_capture(args, logs, launch);
    std::string terminal_text;
    std::thread terminal_reader;
    if (started.terminal >= 0) terminal_reader = std::thread([&] { terminal_text = read_terminal(started.terminal); });
    const int status = wait_for_end(started.pid, std::chrono::seconds(300));
    if (started.terminal_slave >= 0) close(started.terminal_slave);
    if (terminal_reader.joinable()) terminal_reader.join();
    if (started.terminal >= 0) close(started.terminal);
    if (started.output_pipe >= 0) close(started.output_pipe);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {status < 0 ? -1 : shell_status(status),
            launch.output == Stream::file ? read_file(started.out) : "",
            launch.errors == Stream::file ? read_file(started.err) : "", terminal_text, seconds};
}

// Runs `command` through the shell and returns what it printed.
inline std::string output_of(const std::string& command) {
    std::string bytes;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return bytes;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.append(buffer, got);
    pclose(pipe);
    return bytes;
}

// The words of a command line, for a trace: [video] [-] [--to] [1].
inline std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) text += "[" + arg + "] ";
    return text;
}

}  // namespace capture_test
