// The bits of one value read as another type of the same size. The C++
// library of the WebAssembly toolchain has no std::bit_cast; the compiler
// builtin behind it is there on every compiler that builds synth/.
#pragma once

#include <type_traits>

namespace synth {

template <typename To, typename From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of the same size");
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
    return __builtin_bit_cast(To, from);
}

}  // namespace synth
