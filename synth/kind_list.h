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
// they know only by its code.
struct KindInfo {
    const char* name = nullptr;  // nullptr: no kind has this code
    int parameter_bytes = 0;
    StackEffect stack{};
    StackEffect (*stack_effect)(ParameterBytes) = nullptr;  // where it depends on the bytes
    Finding (*check)(ParameterBytes) = nullptr;
    LineUse (*lines)(ParameterBytes) = nullptr;
    int (*record_word)(ParameterBytes) = nullptr;

    constexpr StackEffect effect(ParameterBytes bytes) const { return stack_effect ? stack_effect(bytes) : stack; }
    constexpr Finding broken_rule(ParameterBytes bytes) const { return check ? check(bytes) : Finding{}; }
    constexpr LineUse lines_used(ParameterBytes bytes) const { return lines ? lines(bytes) : LineUse{}; }
    // The word of its record's slots that it writes; -1: none.
    constexpr int word_written(ParameterBytes bytes) const { return record_word ? record_word(bytes) : -1; }
};

namespace kind_list {

template <class Kind>
constexpr KindInfo info() {
    KindInfo info{Kind::traits.name, Kind::traits.parameter_bytes, Kind::traits.stack};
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
