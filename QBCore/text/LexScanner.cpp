#include "QBCore/text/LexScanner.hpp"

#include "QBCore/platform/QBUnicode.hpp"
#include "QBCore/text/QBLineSeparators.hpp"

namespace {
bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

char32_t scalarFrom(std::string_view text, std::size_t pos, std::size_t* length = nullptr) {
    if (pos >= text.size()) {
        if (length) *length = 0;
        return LexScanner::kNoCharacter;
    }
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
        if (length) *length = 1;
        return b;
    }
    std::size_t p = pos;
    char32_t c = QBUnicode::decode(text, p);
    if (length) *length = p - pos;
    return c;
}
}  // namespace

LexScanner::LexScanner(std::string_view text) : text_(text) { load(); }

void LexScanner::load() { current_ = scalarFrom(text_, index_, &currentLength_); }

char32_t LexScanner::next() const { return scalarFrom(text_, index_ + currentLength_); }

char32_t LexScanner::afterNext() const {
    std::size_t n = 0;
    scalarFrom(text_, index_ + currentLength_, &n);
    if (n == 0) return kNoCharacter;
    return scalarFrom(text_, index_ + currentLength_ + n);
}

// The start of the scalar that ends at `from`. A lead byte is always a boundary, so look back at
// most three continuation bytes for one; when the sequence from it is ill-formed or ends elsewhere,
// forward decoding read the last byte on its own.
std::size_t LexScanner::previousIndex(std::size_t from) const {
    std::size_t start = from - 1;
    std::size_t steps = 0;
    while (start > 0 && steps < 3 && isContinuation(static_cast<unsigned char>(text_[start]))) {
        --start;
        ++steps;
    }
    if (start + 1 == from) return start;
    std::size_t length = 0;
    scalarFrom(text_, start, &length);
    return start + length == from ? start : from - 1;
}

char32_t LexScanner::previous() const {
    if (index_ == 0) return kNoCharacter;
    return scalarFrom(text_, previousIndex(index_));
}

bool LexScanner::stepBack() {
    if (index_ == 0) return false;
    index_ = previousIndex(index_);
    load();
    return true;
}

void LexScanner::moveTo(std::size_t byteIndex) {
    index_ = byteIndex < text_.size() ? byteIndex : text_.size();
    load();
}

void LexScanner::skipToEndOfLine() { moveTo(QBLineSeparators::lineEnd(text_, index_)); }

std::size_t LexScanner::findInLine(std::u32string_view sequence) const {
    if (sequence.empty() || atEnd()) return std::string_view::npos;
    const std::size_t lineEnd = QBLineSeparators::lineEnd(text_, index_);
    for (std::size_t pos = index_; pos < lineEnd;) {
        std::size_t p = pos, i = 0;
        while (i < sequence.size() && p < lineEnd) {
            std::size_t n = 0;
            if (scalarFrom(text_, p, &n) != sequence[i]) break;
            p += n;
            ++i;
        }
        if (i == sequence.size()) return pos;
        std::size_t n = 0;
        scalarFrom(text_, pos, &n);
        pos += n;
    }
    return std::string_view::npos;
}
