// The validator's messages.
#include "synth/validate.h"

#include <string>

namespace synth {

// Builds one line of text from a failed check: first the place, where a pattern list goes before a
// program and a fault with neither gets no prefix, then the broken rule.
std::string describe(const SongCheck& check) {
    if (check.ok) return "the song is valid";
    std::string message;
    if (check.pattern_list >= 0) {
        message = "pattern list of voice " + std::to_string(check.pattern_list) + ", position " +
                  std::to_string(check.list_position) + ": ";
    } else if (check.program >= 0) {
        message = check.program < VOICE_COUNT ? "instrument " + std::to_string(check.program) : "master section";
        if (check.unit >= 0) {
            message += ", unit " + std::to_string(check.unit);
            // Code 0 marks a fault of the program as a whole, such as values left on the stack, so
            // no kind is named.
            if (check.kind != 0) {
                const bool known = check.kind < UNIT_KIND_COUNT && UNIT_KINDS[check.kind].known;
                message += std::string(" (") + (known ? UNIT_KINDS[check.kind].name : "unknown") + ")";
            }
        }
        message += ": ";
    }
    const Finding& broken = check.broken;
    message += broken.text;
    if (broken.has_detail) message += std::to_string(broken.detail) + broken.text_after;
    return message;
}

}  // namespace synth
