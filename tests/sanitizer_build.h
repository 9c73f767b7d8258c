// Whether the tests were built with a sanitizer that slows the code down
// several times (the synthesizer renders the song about twelve times slower
// under AddressSanitizer), so that a check against the clock says nothing
// about the program: the release build's tests hold such checks.
#pragma once

namespace tests {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool RUNS_AT_ITS_OWN_SPEED = false;
#else
inline constexpr bool RUNS_AT_ITS_OWN_SPEED = true;
#endif

}  // namespace tests
