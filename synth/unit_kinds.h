// The kind table: every unit kind that a program can name, each defined in
// its own file. A kind listed here is validated, decoded, interpreted and laid
// out for the built-in song without any other change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "synth/kind_list.h"
#include "synth/units/accumulate.h"
#include "synth/units/delay.h"
#include "synth/units/distortion.h"
#include "synth/units/envelope.h"
#include "synth/units/filter.h"
#include "synth/units/oscillator.h"
#include "synth/units/output.h"
#include "synth/units/pan.h"
#include "synth/units/stack_op.h"
#include "synth/units/store.h"

namespace synth {

using UnitKinds = KindList<Envelope, Oscillator, Filter, Distortion, Delay, StackOp, Store, Pan, Output, Accumulate>;

static_assert(codes_are_distinct_and_not_the_end(UnitKinds{}), "every kind needs a code of its own, and not 0");

// Unit codes run from 1 to UNIT_KIND_COUNT - 1; 0 ends a program.
inline constexpr int UNIT_KIND_COUNT = code_count(UnitKinds{});

// The kinds by code, for the readers of the program stream; entry 0 (the end
// of a program) and codes without a kind have no name.
inline constexpr auto UNIT_KINDS = kind_table<UNIT_KIND_COUNT>(UnitKinds{});

template <std::uint8_t Code>
using KindWithCode = typename kind_list::WithCode<Code, UnitKinds>::type;

// Eight 32-bit words of private state for one unit, in the record of the
// voice that runs it. The store unit addresses a record's slots as 256
// consecutive floats (word d % 8 of slot d / 8); the unit that owns a slot
// reads the same words as its kind's named State. Both are views of one
// union: reading a member other than the one last written is how the store
// reaches a unit's modulation inputs, and the compilers that build this
// (GCC and Clang) define it for access through the union.
union UnitSlot {
    float word[8];
    SlotStates<UnitKinds>::type state;
};
static_assert(sizeof(UnitSlot) == 8 * 4, "a slot is eight 32-bit words");

template <class Kind>
constexpr typename Kind::State& state_of(UnitSlot& slot) {
    static_assert(sizeof(typename Kind::State) == sizeof(UnitSlot), "a kind's State names all eight words");
    static_assert(std::is_trivially_copyable_v<typename Kind::State>);
    return kind_list::member<index_in<Kind>(UnitKinds{})>(slot.state);
}

template <class Kind>
constexpr const typename Kind::State& state_of(const UnitSlot& slot) {
    return kind_list::member<index_in<Kind>(UnitKinds{})>(slot.state);
}

// A decoded unit's parameters: those of its kind, one member of this union.
using UnitParameters = AnyParameters<UnitKinds>::type;

template <class Kind>
constexpr typename Kind::Parameters& parameters_in(UnitParameters& parameters) {
    return kind_list::member<index_in<Kind>(UnitKinds{})>(parameters);
}
template <class Kind>
constexpr const typename Kind::Parameters& parameters_in(const UnitParameters& parameters) {
    return kind_list::member<index_in<Kind>(UnitKinds{})>(parameters);
}

}  // namespace synth
