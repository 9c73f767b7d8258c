// The transport's keys: which command each one gives the transport. Plain
// logic, so that the keys' meaning is tested without a window.
#pragma once

#include <cstdint>

#include "audio/transport_playback.h"
#include "player/platform.h"
#include "player/transport.h"

namespace player {

// Gives the transport the command of a key press (`now`: the frame the
// song has reached) and puts the request for the device in `request`.
// False for a key that is not the transport's, or a held key's repeat
// where only a press counts (play, the loop's marks).
bool transport_key(Transport& transport, const InputEvent& event, std::uint32_t now,
                   audio::TransportRequest& request);

}  // namespace player
