#include "QBCore/text/LexUTF16Converter.hpp"

#include <algorithm>

LexUTF16Converter::LexUTF16Converter(std::string_view text) : cursor_(text) {
    ascii_ = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::size_t LexUTF16Converter::utf16Offset(std::size_t byteOffset) {
    const std::size_t target = std::min(byteOffset, cursor_.text().size());
    if (ascii_) return target;
    while (cursor_.index() < target) {
        units_ += cursor_.current() >= 0x10000 ? 2 : 1;
        cursor_.advance();
    }
    while (cursor_.index() > target) {
        // Stop at the boundary at or before target when target is inside a scalar.
        cursor_.stepBack();
        units_ -= cursor_.current() >= 0x10000 ? 2 : 1;
    }
    return units_;
}

LexUTF16Converter::Range LexUTF16Converter::utf16Range(std::size_t byteLocation, std::size_t byteLength) {
    const std::size_t start = utf16Offset(byteLocation);
    const std::size_t end = utf16Offset(byteLocation + byteLength);
    return {start, end - start};
}
