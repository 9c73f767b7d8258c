// How the kind table (unit_kinds.h) is put to work: the kinds reached by
// their code, the dispatch of a decoded unit to its kind's run, room for any
// kind's decoded parameters, and a slot seen as each kind's named state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "synth/song_format.h"
#include "synth/unit.h"

namespace synth {

template <class... Kinds>
struct KindList {};

template <class Kind>
struct KindTag {
    using type = Kind;
};

// What the readers of the program and value streams need of a kind that
// they know only by its code. (Every function is set, never null: sanitized
// builds cannot compare a function's address in a constant expression.)
struct KindInfo {
    bool known = false;  // whether a kind has this code
    const char* name = "";
    int parameter_bytes = 0;
    StackEffect (*stack_effect)(ParameterBytes) = nullptr;
    Finding (*check)(ParameterBytes) = nullptr;
    LineUse (*lines)(ParameterBytes) = nullptr;
    int (*record_word)(ParameterBytes) = nullptr;  // the word of its record's slots that it writes; -1: none
};

namespace kind_list {

template <class Kind>
constexpr StackEffect fixed_stack_effect(ParameterBytes) {
    return Kind::traits.stack;
}
constexpr Finding no_rule(ParameterBytes) { return {}; }
constexpr LineUse no_lines(ParameterBytes) { return {}; }
constexpr int no_record_word(ParameterBytes) { return -1; }

template <class Kind>
constexpr KindInfo info() {
    KindInfo info{true,     Kind::traits.name, Kind::traits.parameter_bytes, &fixed_stack_effect<Kind>,
                  &no_rule, &no_lines,         &no_record_word};
    if constexpr (requires { &Kind::stack_effect; }) info.stack_effect = &Kind::stack_effect;
    if constexpr (requires { &Kind::check; }) info.check = &Kind::check;
    if constexpr (requires { &Kind::lines; }) info.lines = &Kind::lines;
    if constexpr (requires { &Kind::record_word; }) info.record_word = &Kind::record_word;
    return info;
}

template <std::uint8_t Code, class List>
struct WithCode {
    using type = void;
};
template <std::uint8_t Code, class First, class... Rest>
struct WithCode<Code, KindList<First, Rest...>> {
    using type =
        std::conditional_t<First::traits.code == Code, First, typename WithCode<Code, KindList<Rest...>>::type>;
};

// Slots hold no state for kinds without one.
struct NoState {};
template <class Kind>
struct StateOf {
    using type = NoState;
};
template <class Kind>
    requires requires { typename Kind::State; }
struct StateOf<Kind> {
    using type = typename Kind::State;
};

template <class... States>
union Overlay {};
template <class First, class... Rest>
union Overlay<First, Rest...> {
    First first;
    Overlay<Rest...> rest;
};

template <int Index, class O>
constexpr auto& member(O& overlay) {
    if constexpr (Index == 0)
        return overlay.first;
    else
        return member<Index - 1>(overlay.rest);
}

}  // namespace kind_list

// The highest code plus one: the size of a table indexed by code.
template <class... Kinds>
constexpr int code_count(KindList<Kinds...>) {
    int count = 1;
    ((count = Kinds::traits.code + 1 > count ? Kinds::traits.code + 1 : count), ...);
    return count;
}

template <int Count, class... Kinds>
constexpr std::array<KindInfo, Count> kind_table(KindList<Kinds...>) {
    std::array<KindInfo, Count> table{};
    ((table[Kinds::traits.code] = kind_list::info<Kinds>()), ...);
    return table;
}

template <class... Kinds>
constexpr bool codes_are_distinct_and_not_the_end(KindList<Kinds...>) {
    const int codes[] = {Kinds::traits.code...};
    for (int a : codes) {
        if (a == END_OF_PROGRAM) return false;
        int same = 0;
        for (int b : codes) same += a == b;
        if (same != 1) return false;
    }
    return true;
}

template <class Kind, class... Kinds>
constexpr int index_in(KindList<Kinds...>) {
    int index = 0;
    int found = -1;
    ((std::is_same_v<Kind, Kinds> ? found = index : 0, ++index), ...);
    return found;
}

template <class Kind>
concept HasState = requires { typename Kind::State; };

template <class Kind>
concept HasSelector = requires { Kind::selector; };

// Calls f(KindTag<Kind>{}) with the kind whose code is `code`.
template <class... Kinds, class F>
[[gnu::always_inline]] inline void dispatch(std::uint8_t code, KindList<Kinds...>, F&& f) {
    (void)((code == Kinds::traits.code && (f(KindTag<Kinds>{}), true)) || ...);
}

// A slot's words seen as each kind's State.
template <class List>
struct SlotStates;
template <class... Kinds>
struct SlotStates<KindList<Kinds...>> {
    using type = kind_list::Overlay<typename kind_list::StateOf<Kinds>::type...>;
};

// Room for the decoded Parameters of any kind.
template <class List>
struct AnyParameters;
template <class... Kinds>
struct AnyParameters<KindList<Kinds...>> {
    using type = kind_list::Overlay<typename Kinds::Parameters...>;
};

}  // namespace synth
