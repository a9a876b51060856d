// Names known when the binding is compiled: method and wrapper names, and the
// declared native types that the error texts name.  Kept as template
// arguments so that one wrapper function is generated per table entry and
// carries its own names without any lookup at call time.
#pragma once

#include <cstddef>

namespace binding {

template <std::size_t N>
struct FixedString {
    char value[N]{};

    constexpr FixedString() = default;
    constexpr FixedString(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) value[i] = text[i];
    }

    static constexpr std::size_t length = N - 1;
    constexpr const char* c_str() const { return value; }
};

template <std::size_t A, std::size_t B>
constexpr FixedString<A + B - 1> operator+(const FixedString<A>& left, const FixedString<B>& right) {
    FixedString<A + B - 1> joined;
    for (std::size_t i = 0; i < A - 1; ++i) joined.value[i] = left.value[i];
    for (std::size_t i = 0; i < B; ++i) joined.value[A - 1 + i] = right.value[i];
    return joined;
}

template <std::size_t A, std::size_t B>
constexpr FixedString<A + B - 1> operator+(const FixedString<A>& left, const char (&right)[B]) {
    return left + FixedString<B>(right);
}

template <std::size_t A, std::size_t B>
constexpr FixedString<A + B - 1> operator+(const char (&left)[A], const FixedString<B>& right) {
    return FixedString<A>(left) + right;
}

}  // namespace binding
