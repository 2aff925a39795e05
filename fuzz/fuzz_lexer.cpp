// Arbitrary bytes through Lexer and AltLexer, with the default and with renamed project words:
// every stream must reach `end`, tile the input exactly, and take a number of tokens linear in its
// length. Run: ./build-fuzz/fuzz/fuzz_lexer -max_total_time=180 corpus/lexer
#include "QBCore/text/AltLexer.hpp"
#include "QBCore/text/LexUTF16Converter.hpp"
#include "QBCore/text/Lexer.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

template <typename L>
void check(L& lexer, std::string_view text) {
    // tabLevel (once per line) is the only token that may consume nothing besides `end`.
    const std::size_t limit = 2 * text.size() + 2;
    std::size_t at = 0, count = 0;
    LexUTF16Converter utf16(text);
    for (;;) {
        LToken t = lexer.next();
        if (t.location != at || t.location + t.length > text.size()) std::abort();
        utf16.utf16Range(t);
        at += t.length;
        if (t.kind == LTokenKind::end) break;
        if (++count > limit) std::abort();
    }
    if (at != text.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const auto renamed = std::make_shared<const QBProjectTermsSnapshot>(
        QBProjectTermsSnapshot::make("client", "clients", {"case", "έργο"}, {"cases"}));
    {
        Lexer lexer(text);
        check(lexer, text);
    }
    {
        Lexer lexer(text, renamed, LexPunctuation::extraction());
        check(lexer, text);
    }
    {
        AltLexer lexer(text, renamed);
        check(lexer, text);
    }
    return 0;
}
