#include "QBCore/notefile/QBTaskPriority.hpp"

#include "QBCore/notefile/QBTaskMarker.hpp"
#include "QBCore/platform/QBUnicode.hpp"

#include <algorithm>

namespace {
// A sign and digits only; the value saturates instead of overflowing, since anything past 3
// clamps anyway.
std::optional<int> signedInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = std::min<long long>(value * 10 + (c - '0'), 1000);
    }
    return static_cast<int>(negative ? -value : value);
}
}  // namespace

int QBTaskPriority::fromMarkerValue(std::string_view value) {
    if (auto number = signedInteger(value)) return std::clamp(*number, none, high);
    const std::string lower = QBUnicode::toLower(value);
    if (lower == "high") return high;
    if (lower == "medium") return medium;
    if (lower == "low") return low;
    return none;
}

std::optional<std::string> QBTaskPriority::markerValue(int priority) {
    if (priority <= none) return std::nullopt;
    if (priority == low) return "low";
    if (priority == medium) return "medium";
    return "high";
}

std::optional<std::string> QBTaskPriority::markerText(int priority) {
    auto value = markerValue(priority);
    if (!value) return std::nullopt;
    return std::string(QBTaskMarker::kPriority) + ":" + *value;
}
