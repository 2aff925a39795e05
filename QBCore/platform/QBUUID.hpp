#pragma once
// A 128-bit identity. Text form is the canonical upper-case 8-4-4-4-12 layout, which is what
// note front matter and store file names carry; parsing accepts either case.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct QBUUID {
    std::array<std::uint8_t, 16> bytes{};

    static QBUUID random();                                    // version 4
    static std::optional<QBUUID> parse(std::string_view text); // nullopt unless 36 chars, hex, dashes in place
    static QBUUID nil() { return QBUUID{}; }

    std::string string() const;  // upper case
    bool isNil() const;

    friend bool operator==(const QBUUID&, const QBUUID&) = default;
    friend auto operator<=>(const QBUUID&, const QBUUID&) = default;
};

template <>
struct std::hash<QBUUID> {
    std::size_t operator()(const QBUUID& u) const noexcept {
        std::uint64_t a = 0, b = 0;
        for (int i = 0; i < 8; ++i) a = (a << 8) | u.bytes[i];
        for (int i = 8; i < 16; ++i) b = (b << 8) | u.bytes[i];
        return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};
