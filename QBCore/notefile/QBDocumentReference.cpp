#include "QBCore/notefile/QBDocumentReference.hpp"

#include "QBCore/notefile/QBLineBreaks.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

std::string QBDocumentReference::makeSnippet(std::string_view body) {
    constexpr int kCharacters = 100;
    std::size_t cut = body.size();
    // Plain ASCII (the next byte included, as it could be a combining mark) is one character a byte.
    bool ascii = true;
    for (std::size_t i = 0; i < body.size() && i <= kCharacters && ascii; ++i)
        ascii = static_cast<unsigned char>(body[i]) < 0x80 && body[i] != '\r';
    if (ascii) cut = std::min<std::size_t>(body.size(), kCharacters);
    // Otherwise grapheme clusters, so an emoji or an accented letter is never cut in half.
    thread_local std::unique_ptr<icu::BreakIterator> it;
    UErrorCode status = U_ZERO_ERROR;
    if (!ascii && !it) it.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* ut = ascii ? nullptr : utext_openUTF8(nullptr, body.data(), static_cast<int64_t>(body.size()), &status);
    if (ascii) {
    } else if (U_SUCCESS(status) && it) {
        it->setText(ut, status);
        int32_t pos = it->first();
        for (int n = 0; n < kCharacters && pos != icu::BreakIterator::DONE; ++n) pos = it->next();
        if (pos != icu::BreakIterator::DONE) cut = static_cast<std::size_t>(pos);
    } else {
        cut = std::min<std::size_t>(body.size(), kCharacters);
    }
    if (ut) utext_close(ut);
    std::string out(body.substr(0, cut));
    for (auto& c : out)
        if (c == '\n') c = ' ';
    return std::string(QBLineBreaks::trimSpacesAndTabs(out));
}

QBDocumentReference QBDocumentReference::from(const QBDocumentFile& f) {
    return {f.id, f.title, f.fileURL, f.modifiedDate, f.fileSize, makeSnippet(f.text), {}};
}
