#pragma once
// A cursor over the Unicode scalars of UTF-8 text. `index` is the byte offset of the current
// scalar; every move goes by whole scalars. Ill-formed bytes read as U+FFFD, one per byte, exactly
// as QBUnicode::decode walks them, so forward and backward walks agree on every boundary.
//
// Reading outside the text yields `kNoCharacter` (U+FFFF). Moving outside it is refused: advance()
// at the end and stepBack() at the start return false and change nothing, so no input can make a
// scanner run off its text. The text must outlive the scanner.
#include <cstddef>
#include <string_view>

class LexScanner {
public:
    static constexpr char32_t kNoCharacter = 0xFFFF;

    explicit LexScanner(std::string_view text);

    std::string_view text() const { return text_; }
    std::size_t index() const { return index_; }
    bool atEnd() const { return index_ >= text_.size(); }

    char32_t current() const { return current_; }
    char32_t previous() const;
    char32_t next() const;       // the scalar after the current one
    char32_t afterNext() const;  // the scalar after that
    // Bytes the current scalar occupies (0 at the end).
    std::size_t currentLength() const { return currentLength_; }

    bool advance() {
        if (atEnd()) return false;
        index_ += currentLength_;
        if (index_ < text_.size() && static_cast<unsigned char>(text_[index_]) < 0x80) {  // the common case
            current_ = static_cast<unsigned char>(text_[index_]);
            currentLength_ = 1;
        } else {
            load();
        }
        return true;
    }
    bool stepBack();
    // Moves to `byteIndex`, which must be a scalar boundary of this text (an index this scanner
    // reported, or one found by searching for ASCII bytes); clamped to the end.
    void moveTo(std::size_t byteIndex);
    // Stops on the line terminator (not consumed) or at the end.
    void skipToEndOfLine();
    // Byte offset of the first occurrence of `sequence` that starts at or after the current scalar
    // and lies wholly within the current line; npos when there is none.
    std::size_t findInLine(std::u32string_view sequence) const;

private:
    void load();
    std::size_t previousIndex(std::size_t from) const;

    std::string_view text_;
    std::size_t index_ = 0;
    char32_t current_ = kNoCharacter;
    std::size_t currentLength_ = 0;
};
