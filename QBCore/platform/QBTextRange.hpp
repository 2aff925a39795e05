#pragma once
// A span of editor text in UTF-16 code units, the way an editor's text storage counts them.
#include <cstddef>

struct QBTextRange {
    std::size_t location = 0;
    std::size_t length = 0;

    std::size_t end() const { return location + length; }
    bool contains(std::size_t position) const { return position >= location && position < end(); }

    friend bool operator==(const QBTextRange&, const QBTextRange&) = default;
};
