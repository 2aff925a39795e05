#pragma once
// Converts the UTF-8 byte positions of tokens into the UTF-16 code units an editor counts.
//
// The converter keeps a cursor and walks by scalars from the last position it converted, forward
// or backward, so converting a token stream in order costs one pass over the text in total, and
// ASCII-only text (bytes == units) costs nothing per call. Ill-formed bytes count as one U+FFFD
// unit each, as QBUnicode::toUTF16 writes them. Offsets must be scalar boundaries (every token
// boundary is); the text must outlive the converter.
#include "QBCore/text/LToken.hpp"
#include "QBCore/text/LexScanner.hpp"

#include <cstddef>
#include <string_view>

class LexUTF16Converter {
public:
    struct Range {
        std::size_t location = 0, length = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    explicit LexUTF16Converter(std::string_view text);

    std::size_t utf16Offset(std::size_t byteOffset);
    Range utf16Range(std::size_t byteLocation, std::size_t byteLength);
    Range utf16Range(const LToken& token) { return utf16Range(token.location, token.length); }

private:
    LexScanner cursor_;
    std::size_t units_ = 0;  // UTF-16 units before the cursor
    bool ascii_ = true;
};
