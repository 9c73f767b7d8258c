/*
 * Decides whether a set of parts can be joined, and words the refusal if not. check_parts sorts
 * the parts, compares each one's settings and frame total with those of the first, then walks the
 * ranges in order looking for gaps and overlaps. It stops at the first problem, and the helpers
 * above it turn that problem into a message with labels, values and times.
 */
#include "capture/parts/part_plan.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace capture {
namespace {

// What the host and program that made a part are, as against its options.
bool is_identity(const std::string& key) {
    return key == "build" || key == "encoder" || key == "canary";
}

// Gives a text even for an absent setting, since mismatch() is also called for a key that only one
// of the two records has.
std::string value_of(const PartRecord& record, const std::string& key) {
    const std::string* value = record.setting(key);
    return value ? *value : "(none)";
}

// The host and renderer a part was drawn with, for a message.
std::string drawn_on(const PartRecord& record) {
    return "host '" + record.host + "', " + record.renderer;
}

// Why `part` does not go with `reference` by `key`, which differs.
std::string mismatch(const NamedPart& part, const NamedPart& reference, const std::string& key) {
    const std::string ours = value_of(part.record, key);
    const std::string theirs = value_of(reference.record, key);
    if (key == "build") {
        return part.label + " was made by another build of intro-capture (" + ours + ") than " + reference.label +
               " (" + theirs + "): every part must come from the same program";
    }
    if (key == "encoder") {
        return part.label + " was encoded by '" + ours + "', " + reference.label + " by '" + theirs +
               "': parts are joined as they are only when one encoder made them all";
    }
    if (key == "canary") {
        return part.label + " was drawn on a host that draws the scene differently (" + drawn_on(part.record) +
               ": canary " + ours + ") from " + reference.label + " (" + drawn_on(reference.record) + ": canary " +
               theirs + "); draw its frames again on a host like the others";
    }
    // Any key not handled above is taken to be a command-line option and is shown as one.
    return part.label + " was made with --" + key + " " + ours + ", " + reference.label + " with --" + key + " " +
           theirs + ": every part needs the same options";
}

// Cut to the millisecond, not rounded: at 60 fps from 0, frame 100 is at 1666666 microseconds and
// reads "1.666 s". The clock's fps must not be 0, as it is the divisor.
std::string seconds_at(const FrameClock& clock, unsigned long long frame) {
    // from + frame / fps, to the millisecond
    const long long microseconds =
        clock.from_microseconds + static_cast<long long>(frame * 1000000ULL / static_cast<unsigned>(clock.fps));
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%03lld s", microseconds / 1000000, microseconds / 1000 % 1000);
    return text;
}

// Both ends are included, so callers holding an end that is one past the last frame subtract 1
// first.
std::string frames_text(const FrameClock& clock, unsigned long long first, unsigned long long last) {
    if (first == last) return "frame " + std::to_string(first) + " (at " + seconds_at(clock, first) + ")";
    return "frames " + std::to_string(first) + " to " + std::to_string(last) + " (" + seconds_at(clock, first) +
           " to " + seconds_at(clock, last) + ")";
}

// "frames 3 to 5 (...) are", "frame 3 (...) is".
std::string frames_are(const FrameClock& clock, unsigned long long first, unsigned long long last) {
    return frames_text(clock, first, last) + (first == last ? " is" : " are");
}

}  // namespace

// Reorders the caller's vector. The reference and pointers taken below point into it, so nothing
// may move its elements after the sort.
std::string check_parts(std::vector<NamedPart>& parts, const FrameClock& clock) {
    if (parts.empty()) return "no parts to join";
    // Parts with the same range end up side by side in the order they were given, which lets the
    // walk below recognise a part given twice.
    std::stable_sort(parts.begin(), parts.end(), [](const NamedPart& a, const NamedPart& b) {
        return std::tie(a.record.first_frame, a.record.frame_count) <
               std::tie(b.record.first_frame, b.record.frame_count);
    });
    const NamedPart& reference = parts.front();
    for (const NamedPart& part : parts) {
        // The options first: the canary is drawn with them, and differs
        // whenever they do.
        for (const bool identity : {false, true}) {
            // Catches a setting that the part lacks or holds with another value.
            for (const auto& [key, value] : reference.record.settings) {
                if (is_identity(key) != identity) continue;
                const std::string* ours = part.record.setting(key);
                if (!ours || *ours != value) return mismatch(part, reference, key);
            }
            // The other direction: a key that only this part has. Values need no second comparison
            // here.
            for (const auto& [key, value] : part.record.settings) {
                if (is_identity(key) == identity && !reference.record.setting(key))
                    return mismatch(part, reference, key);
            }
        }
        if (part.record.total_frames != reference.record.total_frames) {
            return part.label + " counts " + std::to_string(part.record.total_frames) + " frames in the whole video, " +
                   reference.label + " " + std::to_string(reference.record.total_frames);
        }
    }
    // Every frame once: in first-frame order, each part starts where the
    // one before it ended.
    const unsigned long long total = reference.record.total_frames;
    unsigned long long covered = 0;  // frames 0 to covered - 1 are in some part
    const NamedPart* reaching = nullptr;  // the part that reaches furthest so far
    for (const NamedPart& part : parts) {
        const unsigned long long first = part.record.first_frame;
        const unsigned long long end = first + part.record.frame_count;
        // With frames 0 to 99 covered and the next part starting at 120, this reports frames 100
        // to 119.
        if (first > covered) return frames_are(clock, covered, first - 1) + " in no part";
        if (first < covered) {
            // Not null here: first < covered needs covered above 0, which only an earlier pass can
            // have made, and that pass set reaching too.
            const PartRecord& other = reaching->record;
            if (other.first_frame == first && other.frame_count == part.record.frame_count) {
                return reaching->label + " and " + part.label + " hold the same " +
                       frames_text(clock, first, end - 1) + ": a part is given twice";
            }
            // The overlap ends with whichever part ends sooner. After frames 0 to 99, a part of 50
            // to 79 shares 50 to 79, while one of 50 to 149 shares 50 to 99.
            return frames_are(clock, first, std::min(end, covered) - 1) + " in both " + reaching->label +
                   " and " + part.label + ": the parts overlap";
        }
        // The part begins exactly at covered here, so its end is the new furthest point.
        covered = end;
        reaching = &part;
    }
    // The walk sees gaps only in front of a part, so frames missing after the last one are found
    // here.
    if (covered < total) return frames_are(clock, covered, total - 1) + " in no part";
    return "";
}

}  // namespace capture
