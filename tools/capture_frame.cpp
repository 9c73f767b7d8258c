// intro-capture frame: one picture of the scene at a given time, drawn by
// the intro's own shader program and frame call into an invisible surface.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/headless_context.h"
#include "render/render.h"
#include "tools/atomic_file.h"
#include "tools/capture_commands.h"
#include "tools/png_writer.h"

namespace tools {
namespace {

constexpr const char* USAGE = "usage: intro-capture frame MM OUT.png [--size WIDTHxHEIGHT]\n";
constexpr int DEFAULT_WIDTH = 1920;
constexpr int DEFAULT_HEIGHT = 1080;
// A picture of this size on both sides takes 8192 * 8192 * 4 = 268435456 bytes of RGBA.
constexpr int MAX_SIDE = 8192;

// Filled in by parse_request. The default size stands unless --size is given, and the contents
// count only when parse_request returned 0.
struct FrameRequest {
    std::int32_t milliseconds = 0;
    std::string target;
    int width = DEFAULT_WIDTH;
    int height = DEFAULT_HEIGHT;
};

bool all_digits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Takes an optional minus sign and digits, nothing else: "-500" passes, while "+5", "-" and "5ms"
// are refused. Checking the characters first means strtoll cannot skip blanks or stop early. On
// failure milliseconds keeps its value.
bool parse_milliseconds(const std::string& text, std::int32_t& milliseconds) {
    const bool negative = !text.empty() && text[0] == '-';
    if (!all_digits(negative ? text.substr(1) : text)) return false;
    // strtoll does not clear errno on success, so an old ERANGE would otherwise look like a new
    // one.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // ERANGE catches numbers too long for long long; the comparisons catch those that fit there
    // but not in 32 bits, such as 2147483648.
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    milliseconds = static_cast<std::int32_t>(value);
    return true;
}

// Five characters make at most 99999, so atoi cannot overflow. "8192" passes; "0" and "8193" are
// refused, though side has been overwritten by then.
bool parse_side(const std::string& text, int& side) {
    if (!all_digits(text) || text.size() > 5) return false;
    side = std::atoi(text.c_str());
    return side >= 1 && side <= MAX_SIDE;
}

// Splits at the first 'x', so "1920x1080" gives 1920 and 1080. In "1x2x3" the second part is
// "2x3", which fails the digit check, as does the empty part in "1920x". After a false return
// width and height may have changed.
bool parse_size(const std::string& text, int& width, int& height) {
    const auto cross = text.find('x');
    if (cross == std::string::npos) return false;
    return parse_side(text.substr(0, cross), width) && parse_side(text.substr(cross + 1), height);
}

// Returns 0 when the request is complete, otherwise the exit code after the
// message has been printed.
int parse_request(const std::vector<std::string>& args, FrameRequest& request) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string size_text;
        if (arg == "--size") {
            if (i + 1 == args.size()) {
                std::fprintf(stderr, "intro-capture frame: --size needs a value such as 1920x1080\n%s", USAGE);
                return 2;
            }
            // Stepping i past the value keeps it from being read again as a positional argument.
            size_text = args[++i];
        } else if (arg.rfind("--size=", 0) == 0) {
            size_text = arg.substr(7);
        } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
            std::fprintf(stderr, "intro-capture frame: unknown option '%s'\n%s", arg.c_str(), USAGE);
            return 2;
        } else {
            // Besides plain names, a lone "-" and negative times such as "-500" arrive here,
            // because the option test above lets a minus followed by a digit through.
            positional.push_back(arg);
            continue;
        }
        // Both spellings of the option meet here. Each size is checked as it comes, so a later
        // valid one replaces an earlier one and an invalid one ends the parsing.
        if (!parse_size(size_text, request.width, request.height)) {
            std::fprintf(stderr,
                         "intro-capture frame: the size must be WIDTHxHEIGHT with each side from 1 to %d, "
                         "not '%s'\n%s",
                         MAX_SIDE, size_text.c_str(), USAGE);
            return 2;
        }
    }
    // Counted after the loop, so --size may stand before, between or after the two positional
    // arguments.
    if (positional.size() != 2) {
        const char* problem = positional.empty()      ? "missing the time MM and the output file OUT.png"
                              : positional.size() == 1 ? "missing the output file OUT.png"
                                                       : "too many arguments";
        std::fprintf(stderr, "intro-capture frame: %s\n%s", problem, USAGE);
        return 2;
    }
    if (!parse_milliseconds(positional[0], request.milliseconds)) {
        std::fprintf(stderr,
                     "intro-capture frame: the time must be a whole number of milliseconds from %" PRId32
                     " to %" PRId32 ", not '%s'\n%s",
                     INT32_MIN, INT32_MAX, positional[0].c_str(), USAGE);
        return 2;
    }
    request.target = positional[1];
    return 0;
}

// The log callback returns nothing, so it leaves its result here for capture_frame to look at
// after intro_init.
bool shader_failed = false;

void report_shader_log(const char* text, const char*) {
    shader_failed = true;
    std::fprintf(stderr, "intro-capture frame: the scene shader did not build:\n%s\n", text);
}

}  // namespace

// Opens the output, then the context, then builds the scene, draws, reads back and writes. Each
// failure on the way undoes what is open at that point: the context if there is one, then the
// temporary file.
int capture_frame(const std::vector<std::string>& args) {
    FrameRequest request;
    if (const int code = parse_request(args, request); code != 0) return code;

    AtomicFile file;
    std::string error;
    if (!atomic_open(file, request.target, error)) {
        std::fprintf(stderr, "intro-capture frame: %s\n", error.c_str());
        return 1;
    }
    render::HeadlessContext context;
    if (!render::headless_open(context, request.width, request.height, error)) {
        std::fprintf(stderr, "intro-capture frame: cannot draw without OpenGL: %s\n", error.c_str());
        atomic_abandon(file);
        return 1;
    }
    if (!render::intro_init(render::headless_resolve, report_shader_log)) {
        std::fprintf(stderr, "intro-capture frame: the OpenGL context lacks the entry point %s\n",
                     render::missing_gl_function());
        render::headless_close(context);
        atomic_abandon(file);
        return 1;
    }
    // This is checked apart from the result of intro_init, whose failure is reported as a missing
    // entry point. The callback has already printed the shader log, so no message is added.
    if (shader_failed) {
        render::headless_close(context);
        atomic_abandon(file);
        return 1;
    }
    render::draw_frame(request.milliseconds);
    // The pixels are copied into a vector while the context is still open; encoding the PNG then
    // no longer needs it.
    const std::vector<std::uint8_t> pixels = render::headless_read_rgba(context);
    render::headless_close(context);

    if (!write_png_rgba(file.stream, pixels.data(), request.width, request.height)) {
        std::fprintf(stderr, "intro-capture frame: cannot write '%s'\n", request.target.c_str());
        atomic_abandon(file);
        return 1;
    }
    // atomic_commit removes the temporary file itself when it fails, so atomic_abandon is not
    // called here.
    if (!atomic_commit(file, error)) {
        std::fprintf(stderr, "intro-capture frame: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s: the scene at %" PRId32 " ms, %dx%d, 8-bit RGBA\n", request.target.c_str(),
                request.milliseconds, request.width, request.height);
    return 0;
}

}  // namespace tools
