#pragma once
// Text plus attribute runs, the shape of the editor's rendered text. The renderer decides which
// keys it writes; the document core only stores and hands back copies (a row's `attrText`, the
// rows of a folded section), so the runs are kept as plain key/value strings.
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
    friend bool operator==(const QBAttributedText&, const QBAttributedText&) = default;
};
