#pragma once
// Front matter written by other applications, as the importers meet it: only the title is kept
// (one pair of surrounding quotes removed); every other key is dropped with the block.
#include <optional>
#include <string>
#include <string_view>

namespace QBForeignFrontMatter {

struct Result {
    std::optional<std::string> title;
    std::string body;  // indentation normalised
};

// Text without a "---" block (or whose block is never closed) is all body. A leading byte-order
// mark is skipped.
Result read(std::string_view text);

}  // namespace QBForeignFrontMatter
