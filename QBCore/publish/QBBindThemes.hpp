#pragma once
// The look a bound book's HTML outputs take on top of the spec's own rules: four themes, each a
// style sheet that the CSS generator appends last, so a theme refines the spec's typography
// (colours, rules, tables, quotations) without undoing its page geometry or fonts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QBBindThemes {

struct Descriptor {
    std::string id;
    std::string displayName;
};

// "manuscript", "github", "swiss", "academic", in that order.
const std::vector<Descriptor>& all();
// The theme's style sheet; none for an unknown id.
std::optional<std::string_view> css(std::string_view id);

}  // namespace QBBindThemes
