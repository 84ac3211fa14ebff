// Integer division and remainder rounded toward minus infinity, for every
// layer (this is the lowest one): days, minutes and tens of seconds before
// an epoch fall in the period that holds them, as the calendar counts them.
#pragma once

#include <concepts>
#include <type_traits>

namespace kestra {

// a / b rounded down (b != 0): floor_div(-1, 1000) is -1, where a / b is 0.
template <std::integral A, std::integral B>
constexpr std::common_type_t<A, B> floor_div(A a, B b) {
    using T = std::common_type_t<A, B>;
    const T x = a, y = b;
    const T q = x / y;
    return (x % y != 0 && (x < 0) != (y < 0)) ? q - 1 : q;
}

// The remainder that goes with floor_div: 0 or of the sign of b.
template <std::integral A, std::integral B>
constexpr std::common_type_t<A, B> floor_mod(A a, B b) {
    using T = std::common_type_t<A, B>;
    return static_cast<T>(a) - floor_div(a, b) * static_cast<T>(b);
}

}  // namespace kestra
