#include "render/scene_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace render {
namespace {

// What the rewritten text declares. The function keeps gl_FragCoord's z and
// w; p * 1.0 + 0.0 is p exactly, so at 1920x1080 nothing changes.
constexpr const char* FRAG_COORD_REPLACEMENT = "scene_frag_coord()";
constexpr const char* VIEW_DECLARATIONS =
    "uniform vec4 scene_view; "
    "vec4 scene_frag_coord() { return vec4(gl_FragCoord.xy * scene_view.xy + scene_view.zw, gl_FragCoord.zw); } ";
constexpr const char* ES_PRECISION = "precision highp float; precision highp int; ";
constexpr const char* COLOUR_REPLACEMENT = "scene_colour";
constexpr const char* ES_COLOUR_DECLARATION = "out vec4 scene_colour; ";
constexpr const char* ES_VERSION = "#version 300 es";

bool starts_identifier(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool continues_identifier(char c) {
    return starts_identifier(c) || (c >= '0' && c <= '9');
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The end of a comment that starts at `at`, or `at` when none does.
std::size_t comment_end(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size() || text[at] != '/') return at;
    if (text[at + 1] == '/') {
        const std::size_t end = text.find('\n', at);
        return end == std::string_view::npos ? text.size() : end;
    }
    if (text[at + 1] == '*') {
        const std::size_t end = text.find("*/", at + 2);
        return end == std::string_view::npos ? text.size() : end + 2;
    }
    return at;
}

// The first position from `at` that is neither blank nor in a comment.
std::size_t skip_blanks_and_comments(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        if (is_blank(text[at])) {
            ++at;
            continue;
        }
        const std::size_t end = comment_end(text, at);
        if (end == at) break;
        at = end;
    }
    return at;
}

// The end of the directive line that starts at `at`, its newline included;
// a backslash before the newline continues it.
std::size_t directive_end(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        if (newline == std::string_view::npos) return text.size();
        std::size_t before = newline;
        if (before > at && text[before - 1] == '\r') --before;
        if (before == at || text[before - 1] != '\\') return newline + 1;
        at = newline + 1;
    }
    return at;
}

std::string_view directive_name(std::string_view text, std::size_t hash) {
    std::size_t at = hash + 1;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < text.size() && continues_identifier(text[end])) ++end;
    return text.substr(at, end - at);
}

// Where the declarations go, and what comes before it that matters.
struct Layout {
    std::size_t version_begin = std::string_view::npos;  // the #version line, when there is one
    std::size_t version_end = 0;                          // its end, newline excluded
    bool line_sets_next = false;  // "#line n" numbers the next line n (else n + 1)
    std::size_t insert_at = 0;    // the first statement, or the first conditional
    bool insert_at_directive = false;
};

// Directives that may come before the declarations: none of them opens a
// conditional that could leave the declarations out.
bool passes_before_declarations(std::string_view name) {
    return name == "version" || name == "extension" || name == "pragma" || name == "define" || name == "undef" ||
           name == "line";
}

Layout layout_of(std::string_view text) {
    Layout layout;
    std::size_t at = 0;
    while (true) {
        at = skip_blanks_and_comments(text, at);
        if (at >= text.size() || text[at] != '#') break;
        const std::string_view name = directive_name(text, at);
        if (!passes_before_declarations(name)) {
            layout.insert_at_directive = true;
            break;
        }
        const std::size_t end = directive_end(text, at);
        if (name == "version" && layout.version_begin == std::string_view::npos) {
            layout.version_begin = at;
            layout.version_end = end;
            while (layout.version_end > at && is_blank(text[layout.version_end - 1])) --layout.version_end;
            // From version 3.30 on, and in every ES version, "#line n"
            // numbers the next line n; before, n + 1.
            const std::string_view line = text.substr(at, layout.version_end - at);
            const std::size_t digits = line.find_first_of("0123456789");
            const int number = digits == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(digits)).c_str());
            layout.line_sets_next = number >= 330 || line.find(" es") != std::string_view::npos;
        }
        at = end;
    }
    layout.insert_at = std::min(at, text.size());
    return layout;
}

// Appends `text` with every identifier `from` outside comments written as
// `to` (and, when given, `from2` as `to2`).
void append_replacing(std::string& out, std::string_view text, std::string_view from, std::string_view to,
                      std::string_view from2, std::string_view to2) {
    std::size_t copied = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = comment_end(text, at);
        if (end != at) {
            at = end;
            continue;
        }
        if (!starts_identifier(text[at])) {
            // A number's letters (1e5, 0x1Fu) belong to the number.
            if (text[at] >= '0' && text[at] <= '9') {
                while (at < text.size() && (continues_identifier(text[at]) || text[at] == '.')) ++at;
            } else {
                ++at;
            }
            continue;
        }
        std::size_t word_end = at;
        while (word_end < text.size() && continues_identifier(text[word_end])) ++word_end;
        const std::string_view word = text.substr(at, word_end - at);
        const bool first = word == from;
        if (first || (!from2.empty() && word == from2)) {
            out.append(text.substr(copied, at - copied));
            out.append(first ? to : to2);
            copied = word_end;
        }
        at = word_end;
    }
    out.append(text.substr(copied));
}

bool mentions(std::string_view text, std::string_view name) {
    std::string without;
    append_replacing(without, text, name, "", "", "");
    return without.size() != text.size();
}

int line_number_at(std::string_view text, std::size_t at) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

}  // namespace

std::string sized_scene_text(const char* scene_text, ShaderDialect dialect) {
    const std::string_view text(scene_text);
    const bool es = dialect == ShaderDialect::ES_300;
    Layout layout = layout_of(text);

    std::string declarations;
    if (es) {
        declarations += ES_PRECISION;
        if (mentions(text, "gl_FragColor")) declarations += ES_COLOUR_DECLARATION;
    }
    declarations += VIEW_DECLARATIONS;

    const std::string_view colour_from = es ? "gl_FragColor" : "";
    const std::string_view colour_to = es ? COLOUR_REPLACEMENT : "";
    std::string out;
    std::size_t from = 0;
    if (es) {
        if (layout.version_begin != std::string_view::npos) {
            append_replacing(out, text.substr(0, layout.version_begin), "gl_FragCoord", FRAG_COORD_REPLACEMENT,
                             colour_from, colour_to);
            out += ES_VERSION;
            from = layout.version_end;
        } else {
            // The version line must come first: the text's own lines are
            // numbered from 1 again after it.
            out += ES_VERSION;
            out += "\n#line 1\n";
        }
        layout.line_sets_next = true;
    }
    append_replacing(out, text.substr(from, layout.insert_at - from), "gl_FragCoord", FRAG_COORD_REPLACEMENT,
                     colour_from, colour_to);
    out += declarations;
    if (layout.insert_at_directive) {
        // A directive must start its line: the declarations take a line of
        // their own, and the numbering goes on as in the text.
        const int line = line_number_at(text, layout.insert_at);
        out += "\n#line " + std::to_string(layout.line_sets_next ? line : line - 1) + "\n";
    }
    append_replacing(out, text.substr(layout.insert_at), "gl_FragCoord", FRAG_COORD_REPLACEMENT, colour_from,
                     colour_to);
    return out;
}

const char* const fullscreen_triangle_es = R"glsl(#version 300 es
// Vertices 0, 1, 2 at (-1, -1), (3, -1), (-1, 3): one triangle over the
// whole viewport, needing no vertex data.
void main()
{
    vec2 corner = vec2(float((gl_VertexID & 1) * 4) - 1.0, float((gl_VertexID & 2) * 2) - 1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)glsl";

}  // namespace render
