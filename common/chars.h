// Fixed-length character variables: names of 8 characters, titles of 60,
// always blank-padded to their full length, as the reports print them.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace rt {

template <int N>
class Chars {
public:
    static constexpr int length = N;

    constexpr Chars() { c_.fill(' '); }
    constexpr Chars(std::string_view s) { assign(s); }  // NOLINT: a text becomes a padded variable

    // Assignment keeps the first N characters and pads with blanks.
    constexpr void assign(std::string_view s) {
        c_.fill(' ');
        std::copy_n(s.begin(), std::min<std::size_t>(s.size(), N), c_.begin());
    }
    constexpr std::string_view view() const { return {c_.data(), static_cast<std::size_t>(N)}; }
    constexpr operator std::string_view() const { return view(); }  // NOLINT
    constexpr char* data() { return c_.data(); }
    constexpr char& operator[](int i) { return c_[i]; }
    constexpr char operator[](int i) const { return c_[i]; }
    friend constexpr bool operator==(const Chars&, const Chars&) = default;

private:
    std::array<char, N> c_{};
};

}  // namespace rt
