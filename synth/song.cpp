// The built-in song is checked when it is compiled: a faulty table never
// reaches a build of the intro.
#include "synth/song.h"

#include "synth/validate.h"

namespace synth {

static_assert(validate_song(builtin_song).ok, "the built-in song breaks a rule of the song tables");

}  // namespace synth
