// Lines are found sixteen bytes at a time; every break must still be found wherever it falls
// against those blocks, and nothing else taken for one.
#include "QBCore/notefile/QBLineBreaks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The lines as a byte-by-byte reading gives them.
std::vector<QBLineBreaks::Line> readByByte(std::string_view text) {
    std::vector<QBLineBreaks::Line> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (const std::size_t n = QBLineBreaks::breakLength(text, i)) {
            lines.push_back({start, i, i + n});
            start = i += n;
            --i;
        }
    lines.push_back({start, text.size(), text.size()});
    return lines;
}

}  // namespace

TEST(LineBreaks, EveryBreakIsFoundAtEveryOffsetOfABlock) {
    const std::vector<std::string> breaks = {"\n", "\r\n", "\r", "\x0B", "\x0C", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    // Bytes a break's first byte shares a block with but that end no line: tabs, other controls,
    // and the same lead bytes starting other characters ("é" is C3, "€" is E2 82 AC, "¢" is C2 A2).
    const std::vector<std::string> fillers = {"a", "\t", "\x01", "\xC2\xA2", "\xE2\x82\xAC", "\xC3\xA9"};
    for (const auto& lineBreak : breaks)
        for (const auto& filler : fillers)
            for (std::size_t before = 0; before < 35; ++before) {
                std::string text;
                for (std::size_t i = 0; i < before; ++i) text += filler;
                text += lineBreak + "tail" + lineBreak;
                for (std::size_t i = 0; i < before % 17; ++i) text += filler;
                const auto expected = readByByte(text);
                const auto lines = QBLineBreaks::split(text);
                ASSERT_EQ(lines.size(), expected.size()) << "before " << before;
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    EXPECT_EQ(lines[i].start, expected[i].start) << "before " << before << " line " << i;
                    EXPECT_EQ(lines[i].end, expected[i].end) << "before " << before << " line " << i;
                    EXPECT_EQ(lines[i].next, expected[i].next) << "before " << before << " line " << i;
                }
                EXPECT_EQ(lines.size(), 3u) << "a filler read as a break, before " << before;
            }
}
