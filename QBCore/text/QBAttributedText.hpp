#pragma once
// Text plus attribute runs, the shape of the editor's rendered text. The renderer decides which
// keys it writes; the document core only stores and hands back copies (a row's `attrText`, the
// rows of a folded section), so the runs are kept as plain key/value strings.
//
// A run is one mark laid on a range, not a slice of a partition: runs may overlap (a code span's
// backticks carry "inlineCode" inside the span's own "qbInlineCode" run) and two runs with equal
// attributes stay two runs, so adjacent constructs of one kind remain apart.
#include "QBCore/platform/QBTextRange.hpp"

#include <map>
#include <string>
#include <vector>

struct QBAttributeRun {
    QBTextRange range;
    std::map<std::string, std::string> attributes;
    friend bool operator==(const QBAttributeRun&, const QBAttributeRun&) = default;
};

struct QBAttributedText {
    std::u16string string;
    std::vector<QBAttributeRun> runs;

    void addAttribute(std::string key, std::string value, QBTextRange range) {
        runs.push_back({range, {{std::move(key), std::move(value)}}});
    }
    friend bool operator==(const QBAttributedText&, const QBAttributedText&) = default;
};
