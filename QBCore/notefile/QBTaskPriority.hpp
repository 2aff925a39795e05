#pragma once
// The priority scale of tasks: 0 none, 1 low, 2 medium, 3 high, written in task lines as
// "priority:low", "priority:medium" or "priority:high" (a number is read too).
#include <optional>
#include <string>
#include <string_view>

struct QBTaskPriority {
    static constexpr int none = 0;
    static constexpr int low = 1;
    static constexpr int medium = 2;
    static constexpr int high = 3;

    // A signed decimal integer is clamped to 0..3 (however many digits it has); otherwise the
    // words "low", "medium" and "high" in any letter case; anything else is none.
    static int fromMarkerValue(std::string_view value);
    // "priority:low" / "priority:medium" / "priority:high"; none (0 or less) has no marker, and
    // values above 3 are written as high.
    static std::optional<std::string> markerText(int priority);
    // "low" / "medium" / "high", or nullopt for none.
    static std::optional<std::string> markerValue(int priority);
};
