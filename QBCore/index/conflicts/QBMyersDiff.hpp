#pragma once
// Myers' shortest edit script between two sequences of integer symbols (lines or words already
// interned, so equal symbols are equal items). The result is always a shortest script: the number
// of removed plus inserted items is minimal. Memory stays linear in the input (the divide-and-
// conquer "middle snake" form), so very long texts never need an O(N·M) or O(D²) table.
#include <cstdint>
#include <span>
#include <vector>

struct QBEditScript {
    std::vector<bool> removed;   // removed[i]: item i of the first sequence is not kept
    std::vector<bool> inserted;  // inserted[j]: item j of the second sequence is new
};

namespace QBMyersDiff {

// Which items of `a` are removed and which items of `b` are inserted by a shortest edit script.
// Among several shortest scripts the one chosen is deterministic but otherwise unspecified.
QBEditScript compare(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b);

}  // namespace QBMyersDiff
