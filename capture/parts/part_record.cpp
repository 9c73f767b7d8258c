/*
 * Turns a part's record into lines of text and back. part_record_text writes the lines in a fixed
 * order, and read_part_record takes them one at a time, checking each value's form and, for
 * digests, its place. Once the lines are used up, the reader checks that the required ones were
 * there and that there is a digest for every frame. A change to the format has to be made in both
 * functions.
 */
#include "capture/parts/part_record.h"

#include <cstdio>
#include <cstdlib>

namespace capture {
namespace {

constexpr char FIRST_LINE[] = "intro-capture part 1";

// The settings every record has, besides the pictures' options.
constexpr const char* REQUIRED_SETTINGS[] = {"build", "encoder", "canary"};

// Upper-case digits are refused: this is the form Md5::hex_digest produces, so equal digests are
// also equal as text.
bool is_digest(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A whole number without sign or spaces, within `high`.
bool read_count(const std::string& text, unsigned long long high, unsigned long long& value) {
    // Nineteen digits cannot overflow: the largest such number, 9999999999999999999, is below
    // 2^64. Longer texts are refused even if they only have leading zeros.
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long long>(c - '0');
    }
    return value <= high;
}

// Splits "A<separator>B" where both sides are counts within `high`.
bool read_pair(const std::string& text, const std::string& separator, unsigned long long high,
               unsigned long long& first, unsigned long long& second) {
    // Splits at the first separator; a second one would land in the right-hand side, where
    // read_count refuses it.
    const auto at = text.find(separator);
    return at != std::string::npos && read_count(text.substr(0, at), high, first) &&
           read_count(text.substr(at + separator.size()), high, second);
}

}  // namespace

// The pointer refers into settings, so it must not be kept across a change to that list.
const std::string* PartRecord::setting(const std::string& key) const {
    for (const auto& [name, value] : settings) {
        if (name == key) return &value;
    }
    return nullptr;
}

// The "frames" line must come before the digests, because the reader places each digest by it.
// Names and values are written as they are, so a line break in one would split its line when read
// back.
std::string part_record_text(const PartRecord& record) {
    std::string text = std::string(FIRST_LINE) + "\n";
    for (const auto& [name, value] : record.settings) text += name + ": " + value + "\n";
    text += "renderer: " + record.renderer + "\n";
    text += "host: " + record.host + "\n";
    // The last frame is included: 60 frames from 120 are written "120 to 179". frame_count must be
    // at least 1 for this to hold.
    const std::uint32_t last = record.first_frame + record.frame_count - 1;
    text += "frames: " + std::to_string(record.first_frame) + " to " + std::to_string(last) + " of " +
            std::to_string(record.total_frames) + "\n";
    text += "file: " + std::to_string(record.file_bytes) + " bytes, md5 " + record.file_md5 + "\n";
    for (std::size_t i = 0; i < record.frame_md5.size(); ++i)
        text += "frame " + std::to_string(record.first_frame + i) + ": " + record.frame_md5[i] + "\n";
    return text;
}

// Clears `record` first and fills it as lines are read, so after a false return it may be partly
// filled and only `error` is of use.
bool read_part_record(const std::string& text, PartRecord& record, std::string& error) {
    record = PartRecord{};
    std::size_t start = 0;
    int line_number = 0;
    bool have_frames = false;
    bool have_file = false;
    const auto fail = [&](const std::string& what) {
        error = line_number == 0 ? what : "line " + std::to_string(line_number) + ": " + what;
        return false;
    };
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The writer ends each line with a line break, so text without a final one has lost its
        // end.
        if (end == std::string::npos) return fail("the record ends without its last line's end (cut short?)");
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (line_number == 1) {
            if (line != FIRST_LINE) return fail("not a part's record (it does not begin '" + std::string(FIRST_LINE) + "')");
            continue;
        }
        // Splits at the first ": ", so a value may contain another one but a name may not.
        const auto colon = line.find(": ");
        if (colon == std::string::npos || colon == 0) return fail("not 'name: value'");
        const std::string key = line.substr(0, colon);
        const std::string value = line.substr(colon + 2);
        unsigned long long first = 0;
        unsigned long long second = 0;
        // Tests for the prefix with its space, so the "frames" line does not match.
        if (key.rfind("frame ", 0) == 0) {
            unsigned long long number = 0;
            // Digests must follow the "frames" line in order and without gaps. After "120 to 179
            // of 600" the first must be frame 120 and the next 121, and a 61st is refused.
            if (!have_frames || !read_count(key.substr(6), UINT32_MAX, number) ||
                number != record.first_frame + record.frame_md5.size() ||
                record.frame_md5.size() >= record.frame_count)
                return fail("a frame out of its place ('" + key + "')");
            if (!is_digest(value)) return fail("not a digest of 32 hex digits");
            record.frame_md5.push_back(value);
        } else if (key == "renderer") {
            record.renderer = value;
        } else if (key == "host") {
            record.host = value;
        } else if (key == "frames") {
            const auto of = value.find(" of ");
            unsigned long long total = 0;
            // With LAST below TOTAL and TOTAL within 32 bits, the count LAST - FIRST + 1 also fits
            // in 32 bits and is at least 1.
            if (of == std::string::npos || !read_pair(value.substr(0, of), " to ", UINT32_MAX, first, second) ||
                !read_count(value.substr(of + 4), UINT32_MAX, total) || second < first || second >= total)
                return fail("not 'FIRST to LAST of TOTAL' frames");
            record.first_frame = static_cast<std::uint32_t>(first);
            record.frame_count = static_cast<std::uint32_t>(second - first + 1);
            record.total_frames = static_cast<std::uint32_t>(total);
            have_frames = true;
        } else if (key == "file") {
            const auto md5 = value.find(" bytes, md5 ");
            unsigned long long bytes = 0;
            // 12 is the length of " bytes, md5 ". The INT64_MAX limit keeps the cast to long long
            // below in range.
            if (md5 == std::string::npos || !read_count(value.substr(0, md5), INT64_MAX, bytes) ||
                !is_digest(value.substr(md5 + 12)))
                return fail("not 'BYTES bytes, md5 DIGEST'");
            record.file_bytes = static_cast<long long>(bytes);
            record.file_md5 = value.substr(md5 + 12);
            have_file = true;
        } else {
            // Any other name is kept as a setting, so a new option needs no change here. Repeats
            // are refused because setting() would find only the first.
            if (record.setting(key) != nullptr) return fail("'" + key + "' a second time");
            record.settings.emplace_back(key, value);
        }
    }
    // The failures below concern the whole record, so fail() must not put a line number before
    // them.
    line_number = 0;
    if (text.empty()) return fail("empty");
    for (const char* key : REQUIRED_SETTINGS) {
        if (record.setting(key) == nullptr) return fail("no '" + std::string(key) + "' line");
    }
    if (!have_frames) return fail("no 'frames' line");
    if (!have_file) return fail("no 'file' line");
    // Catches a record cut exactly between two lines, which passes every check made line by line.
    if (record.frame_md5.size() != record.frame_count) {
        return fail("the digests of " + std::to_string(record.frame_md5.size()) + " of its " +
                    std::to_string(record.frame_count) + " frames (cut short?)");
    }
    return true;
}

}  // namespace capture
